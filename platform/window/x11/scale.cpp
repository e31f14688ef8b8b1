/*
 * Turns the display's text resolution into a factor in quarter steps and applies it to lengths,
 * sizes and rectangles.
 */
#include "platform/window/x11/scale.h"

#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tixing::platform::window {

Scale Scale::forDotsPerInch(double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0) return Scale();
    // 120 dpi gives 5 quarters, so 1.25; 100 dpi rounds to 4, so 1; 72 dpi gives 0.75 and is
    // raised to 1.
    double quarters = std::round(dpi / baseDotsPerInch * 4.0);
    return Scale(std::max(quarters / 4.0, 1.0));
}

Scale Scale::ofDisplay(Display* display) {
    const char* dpi = XGetDefault(display, "Xft", "dpi");
    return dpi ? forDotsPerInch(std::atof(dpi)) : Scale();
}

int Scale::operator()(int pixels) const { return static_cast<int>(std::lround(pixels * factor_)); }

Size Scale::operator()(Size size) const { return {(*this)(size.width), (*this)(size.height)}; }

Rect Scale::operator()(Rect rect) const {
    int left = (*this)(rect.x);
    int top = (*this)(rect.y);
    // At 1.5, one-pixel widths at 0 and 1 become 0 to 2 and 2 to 3.
    return {left, top, (*this)(rect.x + rect.width) - left, (*this)(rect.y + rect.height) - top};
}

}  // namespace tixing::platform::window
