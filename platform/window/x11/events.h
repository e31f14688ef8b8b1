#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// A pointer event as the window's own code sees it. `window` is relative to the window's top-left as
// the window last placed itself, so that the window position plus `window` is always `screen`, even
// while a move the program asked for has not yet reached the X server.
struct PointerEvent {
    Point window;
    Point screen;
    unsigned button = 0;     // 1 left, 2 middle, 3 right; 0 for motion
    unsigned modifiers = 0;  // X modifier state (ShiftMask, ControlMask, Button1Mask, ...)
    Time time = CurrentTime;
};

using PointerHandler = std::function<void(const PointerEvent&)>;

// A key press after the input method has had it: `text` is what it typed, as UTF-8 (empty for keys
// that type nothing, such as arrows or a committed-nothing preedit step).
struct KeyEvent {
    KeySym keysym = NoSymbol;
    unsigned modifiers = 0;
    std::string text;
    Time time = CurrentTime;
};

}  // namespace tixing::platform::window
