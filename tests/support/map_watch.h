#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <set>

// An outside view of windows coming up: a connection of its own that hears every map on the root
// window (SubstructureNotifyMask), as a window manager or compositor would, and stamps each event
// with the moment it arrived from the server.
namespace tixing::testing {

struct MappedWindow {
    Window client = None;  // the program's own window, inside the window manager's frame
    std::chrono::steady_clock::time_point steadyArrival;
    std::chrono::system_clock::time_point wallArrival;
};

class MapWatch {
public:
    MapWatch();  // throws std::runtime_error without a display
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // The next window of process pid to come up for the first time, framed or not; nothing if none
    // does before the deadline.
    std::optional<MappedWindow> nextFirstMapOf(pid_t pid, std::chrono::milliseconds deadline);
    // The next override-redirect window to come up, such as a popup menu, whoever's it is: such a
    // window names no process. Maps seen before this call are passed over.
    std::optional<MappedWindow> nextOverrideRedirectMap(std::chrono::milliseconds deadline);

private:
    struct Arrival {
        Window window;
        bool overrideRedirect;
        std::chrono::steady_clock::time_point steady;
        std::chrono::system_clock::time_point wall;
    };

    void readArrived();
    // The next arrival that pick makes something of: the window it gives, or None to pass it over.
    std::optional<MappedWindow> nextMap(std::chrono::milliseconds deadline,
                                        const std::function<Window(const Arrival&)>& pick);
    std::optional<long> pidOf(Window window);
    Window clientOf(Window mapped, pid_t pid, int depth);

    Display* display_;
    Atom pidAtom_;
    std::deque<Arrival> arrived_;
    // What the root has seen mapped (frames, or unframed windows) and not yet destroyed. Not the
    // clients themselves: a later connection, another process's or a later notice's, is handed
    // the same window ids again.
    std::set<Window> seenWindows_;
};

}  // namespace tixing::testing
