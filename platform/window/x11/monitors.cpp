/*
 * Lists the rectangles of the screen's monitors and picks from them the primary one or the one
 * that holds a point. The sources are tried in turn, RandR, then Xinerama, then the bare screen,
 * and the first that yields a rectangle is used alone. The list is therefore never empty, which
 * lets both public functions take its front unchecked. It is built anew at each call and nothing
 * is kept in between.
 */
#include "platform/window/x11/monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

// RandR 1.5's monitors, the primary one (or else the first) first; none before 1.5.
std::vector<Rect> randrMonitors(Display* display, ::Window rootWindow) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) return {};
    // The request for monitors came with 1.5, so a server that speaks 1.4 must not be sent it; 1.5
    // and 2.0 pass.
    if (major < 1 || (major == 1 && minor < 5)) return {};
    int count = 0;
    std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
        XRRGetMonitors(display, rootWindow, True, &count), &XRRFreeMonitors);
    std::vector<Rect> rects;
    for (int i = 0; monitors && i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors.get()[i];
        Rect rect{monitor.x, monitor.y, monitor.width, monitor.height};
        if (monitor.primary) {
            // With A, B and C where B is primary, the list becomes B, A, C; with none marked, the
            // server's first stays in front.
            rects.insert(rects.begin(), rect);
        } else {
            rects.push_back(rect);
        }
    }
    return rects;
}

std::vector<Rect> xineramaHeads(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) return {};
    int count = 0;
    XOwned<XineramaScreenInfo> heads(XineramaQueryScreens(display, &count));
    std::vector<Rect> rects;
    for (int i = 0; heads && i < count; ++i) {
        const XineramaScreenInfo& head = heads.get()[i];
        rects.push_back({head.x_org, head.y_org, head.width, head.height});
    }
    return rects;
}

// Every monitor, the primary one first; the whole screen when neither extension tells of any.
std::vector<Rect> monitors(Display* display, ::Window rootWindow) {
    if (auto rects = randrMonitors(display, rootWindow); !rects.empty()) return rects;
    if (auto rects = xineramaHeads(display); !rects.empty()) return rects;
    int screen = DefaultScreen(display);
    return {{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}};
}

}  // namespace

Rect primaryMonitor(Display* display, ::Window rootWindow) { return monitors(display, rootWindow).front(); }

Rect monitorAt(Display* display, ::Window rootWindow, Point point) {
    auto all = monitors(display, rootWindow);
    // Where monitors overlap, as mirrored ones do, the first in the list that holds the point
    // wins.
    auto holding = std::find_if(all.begin(), all.end(), [&](const Rect& monitor) { return monitor.contains(point); });
    return holding != all.end() ? *holding : all.front();
}

}  // namespace tixing::platform::window
