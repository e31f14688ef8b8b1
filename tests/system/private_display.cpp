/*
 * Runs a private X server with openbox on it, and on request one input-method server, as child
 * processes that end with the object. Construction goes step by step: the server picks its display
 * number and reports it through a pipe, that number makes the name handed to openbox, and openbox
 * is polled until it frames a window. An input method started later gets the same name and a
 * temporary home, and that home also serves to find helpers it left running. Teardown runs the
 * other way, clients before the server they are connected to.
 */
#include "tests/system/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/window/x_handles.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {
namespace {

// Starts a program found on PATH and returns its pid at once; whether it came up is for the caller
// to find out. The child inherits the environment, so callers that need other variables run it
// through env, which replaces itself with the program and thus keeps the pid.
pid_t spawn(const char* path, std::initializer_list<const char*> arguments, int keepOpen = -1,
            const char* outputPath = nullptr) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Output is redirected before the descriptors from 3 up are closed, so the log's original
        // descriptor goes with them and only its copies on 1 and 2 stay.
        if (outputPath != nullptr) {
            int output = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (output < 0) _exit(126);
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepOpen) close(fd);
        }
        std::vector<char*> argv{const_cast<char*>(path)};
        for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
        argv.push_back(nullptr);
        execvp(path, argv.data());
        // Reached only when execvp fails. _exit leaves the parent's buffered output and exit
        // handlers, copied by fork, untouched.
        _exit(127);
    }
    return pid;
}

// Signals the child, waits without a time limit until it has ended, and sets the caller's pid to
// -1, so that a second call does nothing. The signal goes before SIGCONT: it is pending when the
// process wakes.
void stop(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    kill(pid, SIGCONT);  // a stopped process takes no signal but SIGKILL
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The processes whose HOME is that directory: what an input-method server started there, its helpers
// that left its process tree included.
std::vector<pid_t> processesAtHome(const std::filesystem::path& home) {
    // The whole variable is compared, so "HOME=/tmp/a" matches neither "HOME=/tmp/ab" nor
    // "XDG_CONFIG_HOME=/tmp/a".
    const std::string wanted = "HOME=" + home.string();
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries are processes: "1234" is kept, "self" is passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        std::string variable;
        // Entries in environ end in NUL, not newline. A process that has gone or may not be read
        // yields none and is skipped.
        while (std::getline(environment, variable, '\0')) {
            if (variable == wanted) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
        }
    }
    return found;
}

std::string commandName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Whether the root window lists an input-method server of that name with a live owner.
bool inputMethodUp(const std::string& displayName, const std::string& serverAtom) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return false;
    // True asks only for an existing atom: None means that no client has named this server yet.
    Atom server = XInternAtom(display, serverAtom.c_str(), True);
    bool up = server != None && XGetSelectionOwner(display, server) != None;
    if (up) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "XIM_SERVERS", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &after, &data);
        platform::window::XOwned<unsigned char> owned(data);
        up = false;
        // Xlib hands 32-bit property items over as longs, the size of an Atom, hence the cast.
        for (unsigned long i = 0; data != nullptr && i < count; ++i) up |= reinterpret_cast<Atom*>(data)[i] == server;
    }
    XCloseDisplay(display);
    return up;
}

bool windowManagerUp(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0,
                       1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    platform::window::XOwned<unsigned char> owned(data);
    XCloseDisplay(display);
    // A missing property, or one of another type, gives a count of 0.
    return count == 1;
}

// openbox announces itself before it takes windows in, and a window mapped in between may stay
// unmanaged for good; one of our own that it frames shows that it is ready.
bool windowManagerFrames(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    // Each call maps a fresh window, so a try that came too early and stays unmanaged does not
    // spoil the next one.
    Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    const bool framed = waitUntil(
        [&] {
            Window rootReturn = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            const bool queried = XQueryTree(display, window, &rootReturn, &parent, &children, &count);
            platform::window::XOwned<Window> owned(children);
            // A failed query leaves parent at None, which also differs from root, so its result
            // must be checked first.
            return queried && parent != root;
        },
        1s);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return framed;
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    int number[2];
    if (pipe(number) != 0) throw std::runtime_error("pipe");
    const std::string numberFd = std::to_string(number[1]);
    // Without -noreset the server resets whenever its last client leaves, and refuses connections
    // while it does: a look for the window manager made before openbox connects would be that client.
    server_ = spawn(
        "Xvfb",
        {"-displayfd", numberFd.c_str(), "-screen", "0", "1920x1080x24", "-dpi", "96", "-nolisten", "tcp", "-noreset"},
        number[1]);
    // The parent's copy of the write end must go before the read: if Xvfb dies without writing a
    // number, the read then meets end of file instead of waiting forever.
    close(number[1]);
    FILE* stream = fdopen(number[0], "r");
    int display = -1;
    const bool started = stream != nullptr && std::fscanf(stream, "%d", &display) == 1;
    if (stream != nullptr) std::fclose(stream);
    if (!started) {
        stop(server_, SIGKILL);
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + std::to_string(display);
    const std::string displayVariable = "DISPLAY=" + name_;
    windowManager_ =
        spawn("env", {displayVariable.c_str(), "openbox", "--sm-disable", "--config-file", TIXING_OPENBOX_RC});
    // The framing test runs only once the announcement is there. On failure both children are
    // stopped here, because a constructor that throws gets no destructor call.
    if (!waitUntil([&] { return windowManagerUp(name_) && windowManagerFrames(name_); }, 10s)) {
        stop(windowManager_, SIGKILL);
        stop(server_, SIGKILL);
        throw std::runtime_error("openbox did not start on " + name_);
    }
}

PrivateDisplay::~PrivateDisplay() {
    stop(inputMethod_, SIGTERM);
    if (!inputMethodHome_.empty()) {
        // These helpers need not be our children, so they are signalled but not waited for.
        for (pid_t helper : processesAtHome(inputMethodHome_)) {
            kill(helper, SIGTERM);
            kill(helper, SIGCONT);
        }
    }
    stop(windowManager_, SIGTERM);
    stop(server_, SIGTERM);
    if (!inputMethodHome_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(inputMethodHome_, ignored);
    }
}

void PrivateDisplay::startInputMethod(InputMethodServer server) {
    char pattern[] = "/tmp/tixing-input-method-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    // Recorded before the steps below can throw, so that the destructor still removes the
    // directory and finds helpers.
    inputMethodHome_ = pattern;
    inputMethodServer_ = server;
    const std::string home = inputMethodHome_.string();
    const std::string log = home + "/server.log";
    std::filesystem::create_directories(inputMethodHome_ / "runtime");
    std::filesystem::permissions(inputMethodHome_ / "runtime", std::filesystem::perms::owner_all);
    // Its configuration and caches stay in its own home, away from the user's.
    const std::string display = "DISPLAY=" + name_, homeVariable = "HOME=" + home,
                      config = "XDG_CONFIG_HOME=" + home + "/config", cache = "XDG_CACHE_HOME=" + home + "/cache",
                      data = "XDG_DATA_HOME=" + home + "/data", runtime = "XDG_RUNTIME_DIR=" + home + "/runtime";
    if (server == InputMethodServer::fcitx5) {
        // Pinyin first, as a Chinese desktop has it, so that typing letters brings up its candidate
        // window; its XIM front end, without the D-Bus ones a test machine has no bus for.
        std::filesystem::create_directories(inputMethodHome_ / "config/fcitx5");
        // The temporary stream closes at the end of this statement, so the profile is on disk
        // before fcitx5 starts to read it.
        std::ofstream(inputMethodHome_ / "config/fcitx5/profile")
            << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
               "[Groups/0/Items/0]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n";
        inputMethod_ = spawn("env",
                             {display.c_str(), homeVariable.c_str(), config.c_str(), cache.c_str(), data.c_str(),
                              runtime.c_str(), "fcitx5", "--disable=all",
                              "--enable=xim,xcb,keyboard,pinyin,punctuation,classicui", "-D"},
                             -1, log.c_str());
    } else {
        // ibus brings its own bus; ibus-x11, which it starts, speaks XIM.
        inputMethod_ = spawn("env",
                             {display.c_str(), homeVariable.c_str(), config.c_str(), cache.c_str(), data.c_str(),
                              runtime.c_str(), "ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable"},
                             -1, log.c_str());
    }
    const std::string serverAtom = server == InputMethodServer::fcitx5 ? "@server=fcitx" : "@server=ibus";
    // Returns only when the server can be found by X clients, so a program started afterwards can
    // connect to it at once.
    if (!waitUntil([&] { return inputMethodUp(name_, serverAtom); }, 10s)) {
        stop(inputMethod_, SIGKILL);
        throw std::runtime_error("the input method did not start on " + name_ + "; see " + log);
    }
}

// Call after startInputMethod. For ibus each call searches the processes anew, so the answer
// follows a restarted ibus-x11.
pid_t PrivateDisplay::inputMethodPid() const {
    if (inputMethodServer_ == InputMethodServer::fcitx5) return inputMethod_;
    // ibus-daemon hands XIM to ibus-x11, which it starts outside its own process tree.
    for (pid_t pid : processesAtHome(inputMethodHome_)) {
        if (commandName(pid) == "ibus-x11") return pid;
    }
    throw std::runtime_error("ibus-x11 is not running");
}

// The modifier an X client passes to choose its input method; the name after "@im=" must be the
// one after "@server=" in startInputMethod.
std::string PrivateDisplay::inputMethodModifiers() const {
    return inputMethodServer_ == InputMethodServer::fcitx5 ? "@im=fcitx" : "@im=ibus";
}

// Ends the X server abruptly while its clients still run. stop clears the pid, so the destructor
// skips the server but still stops the others.
void PrivateDisplay::killServer() { stop(server_, SIGKILL); }

}  // namespace tixing::testing
