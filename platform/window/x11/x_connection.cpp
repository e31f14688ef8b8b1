#include "platform/window/x11/x_connection.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <langinfo.h>
#include <sys/socket.h>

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
    // the requestor has gone meanwhile.
    {X_ChangeProperty, BadWindow},
    {X_SendEvent, BadWindow},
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
std::atomic<void (*)()> serverGone{nullptr};

// The process at the other end of a local connection, which is the X server's; 0 where the socket
// does not tell (a connection over TCP).
pid_t serverProcessOf(Display* display) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
    return peer.pid;
}

// Whether the X server itself has gone: it then refuses a new connection at once, while one that only
// cut ours takes it. But the display's number is free as soon as the server has gone, and another
// server may already answer to it (a display manager restarting the one that crashed, or any server
// started meanwhile that takes the first free number), and one in another process than ours was is
// not ours. One question at a time (opening a display reads the authority file through libXau's static
// buffers, as the windows' connections all lost together would at once), and none once it has gone.
bool serverHasGone(const std::string& displayName, pid_t ourServer) {
    static auto* asking = new std::mutex;  // never destroyed: a connection may be lost during exit
    static bool gone = false;
    std::lock_guard lock(*asking);
    if (gone) return true;
    if (Display* probe = XOpenDisplay(displayName.c_str())) {
        const pid_t answering = serverProcessOf(probe);
        XCloseDisplay(probe);
        if (ourServer == 0 || answering == 0 || answering == ourServer) return false;
    }
    gone = true;
    return true;
}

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
        // The Compose sequences are the locale's; only a UTF-8 one can carry every text.
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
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
    displayName_ = DisplayString(display_);
    serverProcess_ = serverProcessOf(display_);
    XSetIOErrorExitHandler(display_, &XConnection::onConnectionLost, this);
}

XConnection::~XConnection() {
    std::lock_guard lock(connectionsClosing());
    XCloseDisplay(display_);
}

void XConnection::onConnectionLost(Display*, void* self) {
    // Xlib returns to whoever called it, and every call on the connection from then on returns at
    // once: the loop on it sees lost() and ends, and nothing waits on the connection again.
    auto* connection = static_cast<XConnection*>(self);
    connection->lost_ = true;
    if (!serverHasGone(connection->displayName_, connection->serverProcess_)) return;  // only this one was cut
    if (void (*gone)() = serverGone.load()) gone();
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

void whenServerGone(void (*gone)()) { serverGone.store(gone); }

ProtocolErrorReporter reportProtocolErrorsTo(ProtocolErrorReporter report) {
    return reporter.exchange(report ? report : printToStderr);
}

}  // namespace tixing::platform::window
