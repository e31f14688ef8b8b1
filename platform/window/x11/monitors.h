#pragma once

#include <X11/Xlib.h>

#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// The primary monitor's rectangle on the screen, where a desktop puts its task bar and expects new
// windows: RandR 1.5's primary monitor (or its first, when none is marked primary), else
// Xinerama's first head, else the whole screen.
Rect primaryMonitor(Display* display, ::Window rootWindow);

// The monitor that shows this point of the screen, else the primary one: where a popup at the
// pointer must stay to be seen whole.
Rect monitorAt(Display* display, ::Window rootWindow, Point point);

}  // namespace tixing::platform::window
