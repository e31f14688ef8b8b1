#pragma once

#include <X11/Xlib.h>
#include <xcb-imdkit/imclient.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// One window's client of an XIM server (fcitx5, ibus, any other), through xcb-imdkit, on an XCB
// connection of its own that the window's loop polls beside its Xlib one. Nothing here waits for the
// input-method server: requests go out, and its answers arrive as callbacks while takeEvents() reads
// the connection. The method is opened once, with the library's automatic connection: a server that
// starts, restarts or answers only later is taken up by the library itself, and an input context is
// made each time it connects.
class XimClient {
public:
    struct Handlers {
        std::function<void(std::string utf8)> committed;
        // A key the server did not use, handed back to be typed as it is.
        std::function<void(unsigned keycode, unsigned state, Time time)> handedBack;
        // The server wants key releases as well as presses.
        std::function<void()> wantsReleases;
    };

    // name: the server's, as XMODIFIERS gives it after "@im=". Without a connection to the display
    // the client stays idle, and connected() false.
    XimClient(const char* displayName, ::Window window, const std::string& name, Handlers handlers);
    ~XimClient();
    XimClient(const XimClient&) = delete;
    XimClient& operator=(const XimClient&) = delete;

    // The connection's descriptor while it works; -1 once it has failed (the display gone), which
    // must no longer be polled, as it stays readable.
    int fd() const;
    // Reads and handles whatever has come, never blocking; whether anything had. Every request may
    // read the connection too, and keep what it read where no poll sees it: call this last before
    // waiting on fd().
    bool takeEvents();

    // Whether an input context is up: keys then go to the server.
    bool connected() const { return context_ != 0; }
    // Whether the key went to the server; the library may know the context gone before we do.
    bool forward(const XKeyEvent& event);
    void setFocus(bool focused);
    // Where the candidate window should appear, in window coordinates; resent as is after a move.
    void setSpot(Point windowPoint);

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
    };
    struct Close {
        void operator()(xcb_xim_t* im) const noexcept;
    };

    void createContext(std::uint32_t style);
    void sendSpot();
    void contextCreated(xcb_xic_t context);
    void flush();
    void dropOnFailure();

    static void onOpened(xcb_xim_t* im, void* self);
    static void onContextCreated(xcb_xim_t* im, xcb_xic_t context, void* self);
    static void onCommit(xcb_xim_t* im, xcb_xic_t context, std::uint32_t flag, char* text, std::uint32_t length,
                         std::uint32_t* keysyms, std::size_t keysymCount, void* self);
    static void onHandedBack(xcb_xim_t* im, xcb_xic_t context, xcb_key_press_event_t* event, void* self);
    static void onEventMask(xcb_xim_t* im, xcb_xic_t context, std::uint32_t forwardMask, std::uint32_t syncMask,
                            void* self);
    static void onDisconnected(xcb_xim_t* im, void* self);

    ::Window window_;
    Handlers handlers_;
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    std::unique_ptr<xcb_xim_t, Close> im_;  // after the connection, so that it goes first
    xcb_xic_t context_ = 0;
    std::uint32_t style_ = 0;
    bool focused_ = false;
    Point spot_;
    std::vector<std::function<void()>> deferred_;  // heard in the library's callbacks, for the window
};

}  // namespace tixing::platform::window
