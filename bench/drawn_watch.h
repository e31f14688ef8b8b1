#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <functional>
#include <optional>

// An outside view of a window being drawn: a connection of its own that hears, through the Damage
// extension on the root window, every change of the screen's pixels, and reads the pixels of one
// area of the screen after each change there. What counts as drawn is the caller's to say.
namespace tixing::bench {

struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class DrawnWatch {
public:
    using Drawn = std::function<bool(XImage&)>;  // the area's pixels, relative to its top-left

    DrawnWatch(ScreenArea area, Drawn drawn);  // throws std::runtime_error without a display or Damage
    ~DrawnWatch();
    DrawnWatch(const DrawnWatch&) = delete;
    DrawnWatch& operator=(const DrawnWatch&) = delete;

    bool drawnNow();
    // Drops what the server has reported so far, so that the next wait sees only later changes.
    void forgetEarlierChanges();
    // The arrival of the first change after which the area looks drawn; nothing by the deadline.
    std::optional<std::chrono::steady_clock::time_point> waitUntilDrawn(std::chrono::milliseconds deadline);
    // Until the area no longer looks drawn, so that the next run starts from a screen without it.
    bool waitUntilCleared(std::chrono::milliseconds deadline);

private:
    std::optional<std::chrono::steady_clock::time_point> waitFor(bool drawn, std::chrono::milliseconds deadline);

    Display* display_;
    int damageEvent_ = 0;
    Damage damage_ = None;
    ScreenArea area_;
    Drawn drawn_;
};

}  // namespace tixing::bench
