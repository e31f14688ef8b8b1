#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/window/ime/answer_deadline.h"
#include "platform/window/x11/events.h"
#include "platform/window/ime/input_method_watch.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// The input method of one window: an XIM input context when an input method runs (fcitx, ibus or
// Xlib's built-in one, which serves compose sequences), plain keyboard translation when none can be
// opened. An input method that dies is picked up again when it comes back.
class InputMethod {
public:
    InputMethod(XConnection& connection, ::Window window);
    ~InputMethod();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // The extra event mask the input method needs on the window.
    long eventMask() const;
    // XFilterEvent: true when the input method took the event and it must not be dispatched.
    bool filter(XEvent& event);
    // The key as a KeyEvent, with what it typed as UTF-8.
    KeyEvent translate(XKeyEvent& event);
    void focusIn();
    void focusOut();
    // Where the candidate window should appear, in window coordinates.
    void setSpot(Point windowPoint);
    // The server turns the spot into a place on the screen when it gets it; after a move that place
    // is stale although the spot is not.
    void windowMoved();

private:
    struct CloseIm {
        void operator()(XIM im) const { XCloseIM(im); }
    };
    struct DestroyIc {
        void operator()(XIC ic) const { XDestroyIC(ic); }
    };
    using ImHandle = std::unique_ptr<std::remove_pointer_t<XIM>, CloseIm>;
    using IcHandle = std::unique_ptr<std::remove_pointer_t<XIC>, DestroyIc>;

    bool open();
    // Never waits on the server: it may be stopped, gone, or unreachable on a lost connection.
    void close();
    // Has Xlib free the method and its context at once, as if the server's window had gone.
    void hangUp();
    // After a call that may have waited for the server: one that did not answer in time is dropped.
    void dropIfUnanswered();
    bool usable() const;  // a context on a connection that still works
    bool createContext();
    void sendSpot();
    KeyEvent translatePlainly(XKeyEvent& event) const;

    static void onImDestroyed(XIM im, XPointer self, XPointer callData);
    static Bool onIcDestroyed(XIC ic, XPointer self, XPointer callData);

    XConnection& connection_;
    ::Window window_;
    ImHandle im_;
    IcHandle ic_;
    std::vector<::Window> servers_;    // input-method servers' windows when it was opened
    mutable AnswerDeadline deadline_;  // asking for a value is no change of ours
    InputMethodWatch watch_;
    bool hangingUp_ = false;
    bool focused_ = false;
    Point spot_;
};

}  // namespace tixing::platform::window
