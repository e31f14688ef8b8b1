#pragma once

// The input method: the room of the window layer that turns a window's keys into text. Keys go to
// the user's XIM server (fcitx5, ibus) while it has an input context for the window, and its commits
// come back whenever it sends them; without one they are translated here, on the window's thread,
// with the locale's Compose sequences. Nothing in this room ever waits for the server. It uses the
// X plumbing (x11/) only; the window's loop (Root) uses it through InputMethod alone.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/window/ime/key_translator.h"
#include "platform/window/ime/xim_client.h"
#include "platform/window/x11/events.h"
#include "platform/window/x11/geometry.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

class InputMethod {
public:
    using Typed = std::function<void(const KeyEvent&)>;

    // typed receives what every key typed, at once or once the server has answered, and every
    // commit of the server's. The server is the one XMODIFIERS names ("@im=fcitx"); with none named,
    // or "none" or "local", keys are translated here alone.
    InputMethod(XConnection& connection, ::Window window, Typed typed);
    ~InputMethod();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // A key press or release of the window.
    void filterKey(const XKeyEvent& event);
    void focusIn();
    void focusOut();
    // Where the candidate window should appear, in window coordinates.
    void setSpot(Point windowPoint);
    // The server turns the spot into a place on the screen when it gets it; after a move that place
    // is stale although the spot is not.
    void windowMoved();
    // When the spot is to go to the server once more, now that the moves have settled; timedOut
    // sends it once that time has come.
    std::optional<std::chrono::steady_clock::time_point> deadline() const { return spotAgainAt_; }
    void timedOut(std::chrono::steady_clock::time_point now);

    // The server's connection, for the window's loop to poll beside its own: -1 when there is none.
    int fd() const;
    // Handles what the server has sent, never blocking; whether there was anything. Call it last
    // before the loop waits, and wait only if it had nothing: every call on the connection may have
    // read events that no poll of fd() then shows.
    bool takeEvents();

private:
    void typeHere(unsigned keycode, unsigned state, Time time);
    void takeReleases();

    XConnection& connection_;
    ::Window window_;
    Typed typed_;
    KeyTranslator translator_;
    std::optional<XimClient> server_;
    Point spot_;
    Time lastForwarded_ = CurrentTime;
    std::optional<std::chrono::steady_clock::time_point> spotAgainAt_;
};

}  // namespace tixing::platform::window
