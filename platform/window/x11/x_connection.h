// The x11 room, the lowest of the window layer (platform/window/rooms.cmake): plumbing over Xlib
// for one connection and its windows, and nothing above it (no text, no controls, no input method):
// this connection and its error rule, the window-manager protocol and the link with the window
// manager, monitors, the display's scale, selections, the icon, and painting a picture into a window.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <map>
#include <string>

namespace tixing::platform::window {

// One thread's own connection to the X server. Xlib's default I/O error path would exit() the
// whole process; here a lost connection marks this connection as lost, whatever call it happens in,
// and whoever loops on it ends its loop. What the loss means is decided here, once for every
// connection: a connection cut alone (xkill, or the server dropping this one client) ends only the
// window on it; the server itself gone, which a new connection then tells (refused, or taken by
// another server on the same display number), is the end of the program's display (whenServerGone).
class XConnection {
public:
    // To the display DISPLAY names, or to the one named; throws std::runtime_error when it cannot be
    // opened.
    explicit XConnection(const char* displayName = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    int screen() const { return DefaultScreen(display_); }
    ::Window rootWindow() const { return RootWindow(display_, screen()); }
    int fd() const { return ConnectionNumber(display_); }
    bool lost() const { return lost_; }

    // Interned once per connection; the names used are few and fixed.
    Atom atom(const char* name);

private:
    static void onConnectionLost(Display*, void* self);

    Display* display_ = nullptr;
    std::string displayName_;
    pid_t serverProcess_ = 0;  // 0 when unknown
    bool lost_ = false;
    std::map<std::string, Atom> atoms_;
};

// Call once, first thing in main, before any thread starts (tests call it too; later calls do
// nothing): Xlib threads, the locale for input methods, error handlers, our font aliases.
void initWindowSystem();

// Called whenever a lost connection finds the X server itself gone (once for each such connection), on
// the thread whose call found it, which then goes on to the end of its loop: gone must not block. Set
// before the first window.
void whenServerGone(void (*gone)());

// A protocol error that is not one of the known harmless races is a fault of the program. It is
// printed to stderr in debug and test builds; tests may take the report instead, on any thread.
// Returns the reporter it replaces.
using ProtocolErrorReporter = void (*)(const std::string& line);
ProtocolErrorReporter reportProtocolErrorsTo(ProtocolErrorReporter report);

}  // namespace tixing::platform::window
