#pragma once

#include <X11/Xlib.h>

#include <string_view>
#include <vector>

#include "platform/window/x11/geometry.h"
#include "platform/window/x11/x_connection.h"

// What a top-level window tells the window manager, as ICCCM and EWMH spell it.
namespace tixing::platform::window::wm {

// WM_CLASS, _NET_WM_PID, WM_PROTOCOLS with WM_DELETE_WINDOW: set once, before mapping.
void announce(XConnection& x, ::Window window);

// _MOTIF_WM_HINTS: no title bar and no frame, or the window manager's usual decorations. Either way
// the window can be moved, minimised and closed, never resized or maximised, since its size is fixed.
// Most window managers react to a change live; see WindowManagerLink for those that do not.
void setBorderless(XConnection& x, ::Window window, bool borderless);

// WM_NORMAL_HINTS: this size and this place, with the minimum and maximum sizes equal so that the
// user cannot resize it, and StaticGravity, so that a position always means the window's own
// top-left, with or without a frame around it.
void setFixedGeometry(XConnection& x, ::Window window, Rect rect);

// WM_HINTS input: whether the window manager should give the window the keyboard. A window with
// nothing to type into says no, so that it never takes keys the user meant for another window.
// Set before mapping.
void setTakesKeyboard(XConnection& x, ::Window window, bool takesKeyboard);

// _NET_WM_WINDOW_OPACITY, 0 to 1; a compositor shows it.
void setOpacity(XConnection& x, ::Window window, double opacity);

// _NET_WM_STATE_ABOVE: the property before the window is mapped, a request to the window manager once
// the map has been asked for (the window manager takes the map request first, as it was sent first).
void setStayOnTop(XConnection& x, ::Window window, bool mapRequested);

// _NET_ACTIVE_WINDOW, as a normal application asks it: to raise the window and give it the
// keyboard, for a request the user made at that time. The window manager decides, by its own rules
// against windows that steal the focus; without one the message goes nowhere.
void requestActivation(XConnection& x, ::Window window, Time requestedAt);

// _NET_WM_ICON, as windowIcon() makes it: what task bars and window switchers show.
void setIcon(XConnection& x, ::Window window, const std::vector<long>& cardinals);

// _NET_WM_NAME as UTF-8 and WM_NAME for older window managers.
void setTitle(XConnection& x, ::Window window, std::string_view utf8);

}  // namespace tixing::platform::window::wm
