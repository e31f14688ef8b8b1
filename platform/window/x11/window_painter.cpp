#include "platform/window/x11/window_painter.h"

#include <X11/Xutil.h>

#include <memory>

namespace tixing::platform::window {

WindowPainter::WindowPainter(XConnection& connection, ::Window window)
    : x_(connection), window_(window), gc_(XCreateGC(connection.display(), window, 0, nullptr)) {}

WindowPainter::~WindowPainter() {
    if (image_) cairo_surface_destroy(image_);
    XFreeGC(x_.display(), gc_);
}

void WindowPainter::paint(Size size, const std::function<void(cairo_t*)>& draw) {
    if (size.width <= 0 || size.height <= 0) return;
    if (!image_ || cairo_image_surface_get_width(image_) != size.width ||
        cairo_image_surface_get_height(image_) != size.height) {
        if (image_) cairo_surface_destroy(image_);
        image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    }
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(image_), cairo_destroy);
        draw(cr.get());
    }
    cairo_surface_flush(image_);

    Display* display = x_.display();
    int screen = x_.screen();
    // Cairo's RGB24 is 32 bits a pixel with the red, green and blue masks of a TrueColor visual of
    // depth 24, which is what every X server of today offers as its default.
    XImage* image = XCreateImage(
        display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
        reinterpret_cast<char*>(cairo_image_surface_get_data(image_)), static_cast<unsigned>(size.width),
        static_cast<unsigned>(size.height), 32, cairo_image_surface_get_stride(image_));
    if (!image) return;
    // The pixels are in this machine's byte order; Xlib converts them for a server of the other one.
    image->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    XPutImage(display, window_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(size.width),
              static_cast<unsigned>(size.height));
    image->data = nullptr;  // the pixels belong to cairo
    XDestroyImage(image);
}

}  // namespace tixing::platform::window
