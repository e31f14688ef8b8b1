#pragma once

#include <X11/Xlib.h>

#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// How many device pixels a pixel of the program's own figures takes on this display: the sizes
// and places of windows and controls are given for a 96-dpi screen, and a screen set to a higher
// Xft.dpi gets them larger by the same factor as its text. The factor is a multiple of a quarter,
// never below 1, so that one-pixel lines stay whole and an ordinary screen changes nothing.
class Scale {
public:
    Scale() = default;
    // The factor for a resolution in dots per inch; 1 for none or nonsense.
    static Scale forDotsPerInch(double dpi);
    // The factor for the display's Xft.dpi resource, as desktops set it in the resource database.
    static Scale ofDisplay(Display* display);

    double factor() const { return factor_; }
    // The resolution text is laid out at, so that text grows exactly as the geometry does.
    double dotsPerInch() const { return baseDotsPerInch * factor_; }

    int operator()(int pixels) const;
    Size operator()(Size size) const;
    // By its edges, so that rectangles that touch at 96 dpi still touch, without gap or overlap.
    Rect operator()(Rect rect) const;

    static constexpr double baseDotsPerInch = 96.0;

private:
    explicit Scale(double factor) : factor_(factor) {}
    double factor_ = 1.0;
};

}  // namespace tixing::platform::window
