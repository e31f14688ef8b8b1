#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tixing::bench {

// The panel as the program (and startup_bench's Tk yardstick) draws it, 200 x 100: a dark canvas,
// two light fields with the time's digits in the first, and light letters on the two labels and the
// button.
struct PanelPixels {
    XImage& image;

    unsigned long at(int x, int y) const { return XGetPixel(&image, x, y); }
    static int brightness(unsigned long pixel) {
        return static_cast<int>(((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / 3;
    }
    bool canvasIsDark() const { return at(5, 5) == 0x111111 && at(195, 64) == 0x111111; }
    bool fieldIsLight(int y) const { return brightness(at(145, y)) > 200; }
    bool anyOf(int left, int top, int right, int bottom, bool light) const {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (light ? brightness(at(x, y)) > 200 : brightness(at(x, y)) < 60) return true;
            }
        }
        return false;
    }
    bool drawn() const {
        return canvasIsDark() && fieldIsLight(15) && fieldIsLight(45) && anyOf(12, 12, 140, 28, false) &&
               anyOf(160, 9, 190, 29, true) && anyOf(160, 39, 190, 59, true) && anyOf(12, 71, 188, 92, true);
    }
};

}  // namespace tixing::bench
