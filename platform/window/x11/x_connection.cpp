#include "platform/window/x11/x_connection.h"

#include "platform/window/ime/answer_deadline.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <langinfo.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tixing::platform::window {
namespace {

// Protocol errors that are harmless races, as (request, error) pairs: each is about a window of
// another client's, which may be destroyed while our request is on its way. Our own windows never
// go away under us. Only the last is made to happen by a test; the races are there all the same.
struct HarmlessError {
    unsigned char request;
    unsigned char error;
};
constexpr HarmlessError harmlessErrors[] = {
    // The reply to a selection request, written to the requestor's window and announced to it, when
    // the requestor has gone meanwhile; Xlib's input-method code talks to the server's window so too.
    {X_ChangeProperty, BadWindow},
    {X_SendEvent, BadWindow},
    // Xlib's input-method code watching the server's window for its end, when it has just ended.
    {X_ChangeWindowAttributes, BadWindow},
    // The window a window manager names on the root as its own, looked at when that window manager
    // has ended and left the root's property behind (WindowManagerLink).
    {X_GetProperty, BadWindow},
};

bool harmless(const XErrorEvent& error) {
    for (const HarmlessError& known : harmlessErrors) {
        if (known.request == error.request_code && known.error == error.error_code) return true;
    }
    return false;
}

void printToStderr(const std::string& line) {
#if defined(TIXING_REPORT_X_ERRORS)
    std::fprintf(stderr, "%s\n", line.c_str());
#else
    (void)line;
#endif
}

std::atomic<ProtocolErrorReporter> reporter{printToStderr};
std::atomic<void (*)()> stuckEnd{nullptr};

std::string describe(Display* display, const XErrorEvent& error) {
    char text[160] = "";
    XGetErrorText(display, error.error_code, text, sizeof text);
    char request[80] = "";
    const std::string code = std::to_string(error.request_code);
    XGetErrorDatabaseText(display, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
    char line[400];
    std::snprintf(line, sizeof line, "tixing: X error: %s; request %s (%d.%d), resource 0x%lx", text, request,
                  error.request_code, error.minor_code, error.resourceid);
    return line;
}

// Xlib's default handler would print and exit the process even for the harmless ones.
int onProtocolError(Display* display, XErrorEvent* error) {
    if (!harmless(*error)) reporter.load()(describe(display, *error));
    return 0;
}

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

// libXext keeps one record for all the connections that have used an extension (every window's has,
// to find the monitors) and frees it as the last of them closes, without a lock: two last ones closing
// at once, as the windows' do when the program ends, would free it twice. They close one at a time.
std::mutex& connectionsClosing() {
    static auto* mutex = new std::mutex;  // never destroyed: a thread may still close its connection during exit
    return *mutex;
}

}  // namespace

XConnection::XConnection(const char* displayName) : display_(XOpenDisplay(displayName)) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    XSetIOErrorExitHandler(display_, &XConnection::onConnectionLost, this);
}

XConnection::~XConnection() {
    std::lock_guard lock(connectionsClosing());
    XCloseDisplay(display_);
}

void XConnection::onConnectionLost(Display* display, void* self) {
    static_cast<XConnection*>(self)->lost_ = true;
    if (!AnswerDeadline::waitingOn(display)) return;  // Xlib returns to whoever called it
    if (void (*end)() = stuckEnd.load()) end();
}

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
        XSetErrorHandler(onProtocolError);
        XSetIOErrorHandler(quietIoError);
    });
}

void whenStuckOnLostConnection(void (*end)()) { stuckEnd.store(end); }

ProtocolErrorReporter reportProtocolErrorsTo(ProtocolErrorReporter report) {
    return reporter.exchange(report ? report : printToStderr);
}

}  // namespace tixing::platform::window
