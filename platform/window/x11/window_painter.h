#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <functional>

#include "platform/window/x11/geometry.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// Paints a whole X window at once: the picture is drawn into an image of our own and then put into
// the window in one request, so a repaint never flickers and what reaches the screen is always the
// whole new picture.
class WindowPainter {
public:
    WindowPainter(XConnection& connection, ::Window window);
    ~WindowPainter();
    WindowPainter(const WindowPainter&) = delete;
    WindowPainter& operator=(const WindowPainter&) = delete;

    void paint(Size size, const std::function<void(cairo_t*)>& draw);

private:
    XConnection& x_;
    ::Window window_;
    cairo_surface_t* image_ = nullptr;
    GC gc_;
};

}  // namespace tixing::platform::window
