#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "platform/window/control.h"
#include "platform/window/x_connection.h"

namespace tixing::platform::window {

// The ICCCM selection traffic of one window: owning PRIMARY and CLIPBOARD with a text, answering
// other programs' requests for it (TARGETS, UTF8_STRING, STRING, TEXT), and asking an owner for its
// text as UTF8_STRING (falling back to STRING).
class SelectionExchange {
public:
    SelectionExchange(XConnection& connection, ::Window window);
    ~SelectionExchange();
    SelectionExchange(const SelectionExchange&) = delete;
    SelectionExchange& operator=(const SelectionExchange&) = delete;

    void own(Selection which, std::string utf8, Time time);
    // onText runs from handle(), on the window's thread, once the owner has answered with text.
    void request(Selection which, Time time, std::function<void(std::string utf8)> onText);

    // Takes SelectionRequest, SelectionNotify and SelectionClear events meant for this window and
    // returns true; returns false for every other event.
    bool handle(const XEvent& event);
};

}  // namespace tixing::platform::window
