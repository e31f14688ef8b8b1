#include "platform/window/x_connection.h"

#include <X11/Xlib.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tixing::platform::window {
namespace {

// Requests that fail because a window went away between two requests are harmless races here: a
// notice closed by the user while its countdown changes its title, a menu dismissed twice. Xlib's
// default handler would print and exit the process for them.
int ignoreProtocolError(Display*, XErrorEvent*) { return 0; }

// The per-connection exit handler decides what a lost connection means; this one only keeps Xlib
// from printing over the user's terminal.
int quietIoError(Display*) { return 0; }

void useUtf8Locale() {
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        // Input methods hand over text in the locale's encoding; only UTF-8 can carry every text.
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    if (XSupportsLocale()) XSetLocaleModifiers("");
}

}  // namespace

XConnection::XConnection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    XSetIOErrorExitHandler(display_, &XConnection::onConnectionLost, this);
}

XConnection::~XConnection() { XCloseDisplay(display_); }

void XConnection::onConnectionLost(Display*, void* self) { static_cast<XConnection*>(self)->lost_ = true; }

Atom XConnection::atom(const char* name) {
    auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    Atom atom = XInternAtom(display_, name, False);
    atoms_.emplace(name, atom);
    return atom;
}

void initWindowSystem() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        useUtf8Locale();
        XSetErrorHandler(ignoreProtocolError);
        XSetIOErrorHandler(quietIoError);
    });
}

}  // namespace tixing::platform::window
