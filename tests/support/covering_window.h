#pragma once

#include <X11/Xlib.h>

#include "tests/support/x_probe.h"

namespace tixing::testing {

// Another program's ordinary window, as a person's editor or browser would be, put at a place of the
// screen (by a connection of its own, on the display DISPLAY names) and gone with this object.
class CoveringWindow {
public:
    explicit CoveringWindow(Geometry at);
    ~CoveringWindow();
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;

    Window window() const { return window_; }

private:
    Display* display_;
    Window window_;
};

}  // namespace tixing::testing
