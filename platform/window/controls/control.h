// The controls room of the window layer (platform/window/rooms.cmake): the canvas, label, button and
// entry, and what they are made of (the edit buffer, the press gesture). Each draws itself with the
// text room and reaches its window only through ControlHost, so it knows no Root.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window/x11/events.h"
#include "platform/window/x11/geometry.h"
#include "platform/window/x11/selection_exchange.h"
#include "platform/window/text/text.h"

namespace tixing::platform::window {

class Control;

// What a control may ask of the window it lives in. Every call is made on the window's thread.
class ControlHost {
public:
    virtual void repaint() = 0;
    virtual void focus(Control& control) = 0;
    virtual bool hasFocus(const Control& control) const = 0;
    // Offers text to other programs as PRIMARY or CLIPBOARD.
    virtual void ownSelection(Selection which, std::string utf8, Time time) = 0;
    // Asks the selection's owner for its text; onText runs later, on this thread, only if text came.
    // Reading may stop once holdsEnough says the text so far gives the control all it can keep.
    virtual void requestSelection(Selection which, Time time, std::function<void(std::string utf8)> onText,
                                  std::function<bool(std::string_view utf8)> holdsEnough) = 0;
    // Where the input method should show its candidates: a point in window coordinates.
    virtual void setInputSpot(Point windowPoint) = 0;
    virtual PangoContext* pango() = 0;

protected:
    ~ControlHost() = default;
};

// A control is a rectangle of its window that paints itself and takes the events that fall in it.
// Controls are not X windows: the window owns them, hit-tests them and paints them in order.
class Control {
public:
    explicit Control(Rect rect) : rect_(rect) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const Rect& rect() const { return rect_; }

    // Paints with the origin at the control's top-left, clipped to its rectangle.
    virtual void paint(cairo_t* cr) = 0;

    virtual bool acceptsFocus() const { return false; }
    virtual void focusChanged(bool /*focused*/) {}
    // A press on the control; while the button stays down, motion and the release come here too.
    virtual void pointerPressed(const PointerEvent&) {}
    virtual void pointerMoved(const PointerEvent&) {}
    virtual void pointerReleased(const PointerEvent&) {}
    // The left press that began here has turned into a drag of the window: no release comes here
    // for it, and nothing it started (a sunken button, a selection) may go on.
    virtual void pointerCancelled() {}
    virtual void keyPressed(const KeyEvent&) {}

    void attach(ControlHost& host) { host_ = &host; }

protected:
    ControlHost& host() const { return *host_; }

private:
    Rect rect_;
    ControlHost* host_ = nullptr;
};

}  // namespace tixing::platform::window
