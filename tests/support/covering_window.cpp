#include "tests/support/covering_window.h"

#include <X11/Xutil.h>

#include <stdexcept>

namespace tixing::testing {

CoveringWindow::CoveringWindow(Geometry at) : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), at.x, at.y, static_cast<unsigned>(at.width),
                                  static_cast<unsigned>(at.height), 0, 0, 0x305080);
    // Placed by the user, so that the window manager leaves it where it was put.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = at.x;
    hints.y = at.y;
    hints.width = at.width;
    hints.height = at.height;
    XSetWMNormalHints(display_, window_, &hints);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

CoveringWindow::~CoveringWindow() { XCloseDisplay(display_); }

}  // namespace tixing::testing
