#pragma once

#include "platform/window/x11/geometry.h"

namespace tixing {

// Placement on one monitor of the screen, all in device pixels.

// Where a window of this size sits in the middle of the monitor. Halves are cut towards zero, so a
// window wider than the monitor by one pixel still starts at its left edge.
platform::window::Point centredPosition(platform::window::Rect monitor, platform::window::Size window);

// The input panel's top-left: its right edge on the monitor's right edge, its bottom edge this
// margin above the monitor's bottom edge.
platform::window::Point panelPosition(platform::window::Rect monitor, platform::window::Size panel, int bottomMargin);

}  // namespace tixing
