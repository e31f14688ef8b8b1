/*
 * Finds the rectangle of the display's primary monitor, in root window coordinates, by asking
 * RandR's monitor list, then Xinerama's heads, then the default screen's size. Each helper answers
 * nullopt when its extension is unusable or lists nothing, which passes the question on to the
 * next source.
 */
#include "platform/window/monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <optional>

namespace tixing::platform::window {
namespace {

std::optional<Rect> randrPrimary(Display* display, ::Window rootWindow) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) {
        return std::nullopt;
    }
    if (major < 1 || (major == 1 && minor < 5)) return std::nullopt;  // no monitors before 1.5
    int count = 0;
    // XRRFreeMonitors runs on each return below, but not for a null list; True asks for active
    // monitors only.
    std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
        XRRGetMonitors(display, rootWindow, True, &count), &XRRFreeMonitors);
    if (!monitors || count <= 0) return std::nullopt;
    // The first entry stands in when none is marked primary.
    const XRRMonitorInfo* chosen = &monitors.get()[0];
    for (int i = 0; i < count; ++i) {
        if (monitors.get()[i].primary) chosen = &monitors.get()[i];
    }
    // Copied out by value, since chosen points into the array freed on return.
    return Rect{chosen->x, chosen->y, chosen->width, chosen->height};
}

std::optional<Rect> xineramaFirstHead(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) return std::nullopt;
    int count = 0;
    std::unique_ptr<XineramaScreenInfo, decltype(&XFree)> heads(XineramaQueryScreens(display, &count), &XFree);
    if (!heads || count <= 0) return std::nullopt;
    const XineramaScreenInfo& first = heads.get()[0];
    return Rect{first.x_org, first.y_org, first.width, first.height};
}

}  // namespace

Rect primaryMonitor(Display* display, ::Window rootWindow) {
    if (auto monitor = randrPrimary(display, rootWindow)) return *monitor;
    if (auto head = xineramaFirstHead(display)) return *head;
    // The last resort treats the whole default screen as one monitor at 0,0.
    int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

}  // namespace tixing::platform::window
