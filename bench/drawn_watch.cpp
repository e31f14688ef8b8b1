#include "bench/drawn_watch.h"

#include "tests/support/x_events.h"

#include <X11/Xutil.h>

#include <stdexcept>

namespace tixing::bench {

DrawnWatch::DrawnWatch(ScreenArea area, Drawn drawn) : display_(XOpenDisplay(nullptr)), area_(area), drawn_(drawn) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    int error = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no Damage extension");
    }
    // Damage on the root window hears drawing into every window on the screen, a window manager's
    // frames and override-redirect windows alike.
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
    XSync(display_, False);
}

DrawnWatch::~DrawnWatch() {
    XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
}

bool DrawnWatch::drawnNow() {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), area_.x, area_.y, static_cast<unsigned>(area_.width),
                  static_cast<unsigned>(area_.height), AllPlanes, ZPixmap);
    if (!image) return false;
    const bool drawn = drawn_(*image);
    XDestroyImage(image);
    return drawn;
}

void DrawnWatch::forgetEarlierChanges() {
    XSync(display_, False);
    testing::dropSentEvents(display_);
}

std::optional<std::chrono::steady_clock::time_point> DrawnWatch::waitFor(bool drawn,
                                                                         std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            const auto arrived = std::chrono::steady_clock::now();
            if (event.type != damageEvent_ + XDamageNotify) continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const bool inArea = damage.area.x < area_.x + area_.width && damage.area.x + damage.area.width > area_.x &&
                                damage.area.y < area_.y + area_.height && damage.area.y + damage.area.height > area_.y;
            // Reading the pixels is a request, so the server answers it after every change it has
            // already reported: what it shows is the screen as of this change or a little later.
            if (inArea && drawnNow() == drawn) return arrived;
        }
        if (!testing::waitForServer(display_, until)) return std::nullopt;
    }
}

std::optional<std::chrono::steady_clock::time_point> DrawnWatch::waitUntilDrawn(std::chrono::milliseconds deadline) {
    return waitFor(true, deadline);
}

bool DrawnWatch::waitUntilCleared(std::chrono::milliseconds deadline) {
    if (!drawnNow()) return true;
    return waitFor(false, deadline).has_value();
}

}  // namespace tixing::bench
