#include "tests/support/map_watch.h"

#include "platform/window/x11/x_handles.h"
#include "tests/support/x_events.h"

#include <X11/Xatom.h>

#include <stdexcept>
#include <vector>

namespace tixing::testing {

MapWatch::MapWatch() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display: run the benchmarks through bench/run");
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

MapWatch::~MapWatch() { XCloseDisplay(display_); }

// Every event read in one go gets the time of that read, taken before any request of ours (which
// could pull in later events) goes out.
void MapWatch::readArrived() {
    const auto steady = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now();
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify) {
            arrived_.push_back({event.xmap.window, event.xmap.override_redirect == True, steady, wall});
        }
        if (event.type == DestroyNotify) seenWindows_.erase(event.xdestroywindow.window);
    }
}

std::optional<long> MapWatch::pidOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1) {
        pid = *reinterpret_cast<long*>(data) & 0xFFFFFFFFL;
    }
    platform::window::XOwned<unsigned char> owned(data);
    return pid;
}

// A managed window is mapped inside a frame of the window manager's, which is what the root sees
// mapped; openbox puts the client right inside its frame, among many small decoration windows, so
// a level is searched whole before the next one down.
Window MapWatch::clientOf(Window mapped, pid_t pid, int depth) {
    if (pidOf(mapped) == pid) return mapped;
    if (depth == 0) return None;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, mapped, &root, &parent, &children, &count)) return None;
    platform::window::XOwned<Window> owned(children);
    const std::vector<Window> level(children, children + count);
    for (Window child : level) {
        if (pidOf(child) == pid) return child;
    }
    if (depth > 1) {
        for (Window child : level) {
            if (Window found = clientOf(child, pid, depth - 1); found != None) return found;
        }
    }
    return None;
}

std::optional<MappedWindow> MapWatch::nextMap(std::chrono::milliseconds deadline,
                                              const std::function<Window(const Arrival&)>& pick) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        readArrived();
        while (!arrived_.empty()) {
            const Arrival arrival = arrived_.front();
            arrived_.pop_front();
            if (const Window picked = pick(arrival); picked != None) {
                return MappedWindow{picked, arrival.steady, arrival.wall};
            }
        }
        if (!waitForServer(display_, until)) return std::nullopt;
    }
}

std::optional<MappedWindow> MapWatch::nextFirstMapOf(pid_t pid, std::chrono::milliseconds deadline) {
    return nextMap(deadline, [&](const Arrival& arrival) -> Window {
        if (seenWindows_.contains(arrival.window)) return None;
        // A window that vanished before we looked is simply not ours to count.
        const Window client = clientOf(arrival.window, pid, 2);
        if (client != None) seenWindows_.insert(arrival.window);
        return client;
    });
}

std::optional<MappedWindow> MapWatch::nextOverrideRedirectMap(std::chrono::milliseconds deadline) {
    return nextMap(deadline, [](const Arrival& arrival) { return arrival.overrideRedirect ? arrival.window : None; });
}

}  // namespace tixing::testing
