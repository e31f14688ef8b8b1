#pragma once

#include "platform/window/geometry.h"

namespace tixing {

// Where a window of this size sits in the middle of this screen. Halves are cut towards zero, so a
// window wider than the screen by one pixel still starts at 0.
platform::window::Point centredPosition(platform::window::Size screen, platform::window::Size window);

// The input panel's top-left: its right edge on the screen's right edge, its bottom edge 40 pixels
// above the screen's bottom edge, where a desktop's task bar usually is.
platform::window::Point panelPosition(platform::window::Size screen, platform::window::Size panel);

}  // namespace tixing
