#include "tests/system/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/x_probe.h"

namespace tixing::testing {
namespace {

enum class Output { shown, hidden };

pid_t spawn(const std::vector<std::string>& command, int keepOpen = -1, Output output = Output::shown) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (output == Output::hidden) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepOpen) close(fd);
        }
        std::vector<char*> argv;
        for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Runs a client of the server to its end; true if it succeeded.
bool run(const std::vector<std::string>& command) {
    pid_t pid = spawn(command, -1, Output::hidden);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts an X server that writes its display number to the descriptor given to -displayfd, as
// Xvfb and Xephyr do, and returns it once the server takes connections, with that number.
pid_t startServer(std::vector<std::string> command, Output output, std::string& name) {
    int number[2];
    if (pipe(number) != 0) throw std::runtime_error("pipe");
    command.insert(command.end(), {"-displayfd", std::to_string(number[1])});
    pid_t server = spawn(command, number[1], output);
    close(number[1]);
    FILE* stream = fdopen(number[0], "r");
    int display = -1;
    const bool started = stream != nullptr && std::fscanf(stream, "%d", &display) == 1;
    if (stream != nullptr) std::fclose(stream);
    if (!started) {
        stop(server, SIGKILL);
        throw std::runtime_error(command.front() + " did not start");
    }
    name = ":" + std::to_string(display);
    return server;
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
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return count == 1;
}

// openbox announces itself before it serves its first event, and a window mapped in between was
// seen left unmanaged, never mapped. Once it has taken in a window of ours, it takes in the next;
// one it has not taken in soon is given up for another.
bool windowManagerTakesIn(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    const bool managed = waitUntil([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }, 250ms);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return managed;
}

}  // namespace

PrivateDisplay::PrivateDisplay(DisplayOptions options) {
    using TwoMonitors = DisplayOptions::TwoMonitors;
    const std::string dpi = std::to_string(options.dpi);
    // Without -noreset the server resets whenever its last client leaves, and refuses connections
    // while it does: a look for the window manager made before openbox connects would be that client.
    const std::vector<std::string> common{"-dpi", dpi, "-nolisten", "tcp", "-noreset"};
    std::vector<std::string> server;
    if (options.twoMonitors == TwoMonitors::none) {
        server = {"Xvfb", "-screen", "0", "1920x1080x24"};
    } else {
        // Xvfb can make neither kind of monitor; Xephyr, which needs a server to show its own
        // screens in, can make both.
        std::string host;
        host_ = startServer({"Xvfb", "-screen", "0", "2880x1024x24", "-nolisten", "tcp", "-noreset"}, Output::shown, host);
        server = {"env", "DISPLAY=" + host, "Xephyr"};
        if (options.twoMonitors == TwoMonitors::randr) {
            server.insert(server.end(), {"-screen", "2880x1024"});
        } else {
            server.insert(server.end(), {"-screen", "1280x1024", "-screen", "1600x900", "+xinerama", "-extension", "RANDR"});
        }
    }
    server.insert(server.end(), common.begin(), common.end());
    try {
        // Xephyr reports every extension its host lacks, which says nothing about the test.
        server_ = startServer(server, host_ > 0 ? Output::hidden : Output::shown, name_);
        if (options.twoMonitors == TwoMonitors::randr) {
            // Listed first would be primary anyway; the primary one is on the right, second from the origin.
            bool made = run({"xrandr", "-display", name_, "--setmonitor", "left", "1280/339x1024/271+0+0", "none"}) &&
                        run({"xrandr", "-display", name_, "--setmonitor", "*right", "1600/423x900/238+1280+0", "default"});
            if (!made) throw std::runtime_error("xrandr did not make two monitors on " + name_);
        }
        if (options.dpi != 96 &&
            !run({"sh", "-c", "echo 'Xft.dpi: " + dpi + "' | xrdb -display " + name_ + " -merge"})) {
            throw std::runtime_error("xrdb did not set Xft.dpi on " + name_);
        }
        windowManager_ = spawn({"env", "DISPLAY=" + name_, "openbox", "--sm-disable", "--config-file", TIXING_OPENBOX_RC});
        if (!waitUntil([&] { return windowManagerUp(name_) && windowManagerTakesIn(name_); }, 10s)) {
            throw std::runtime_error("openbox did not start on " + name_);
        }
    } catch (...) {
        stop(windowManager_, SIGKILL);
        stop(server_, SIGKILL);
        stop(host_, SIGKILL);
        throw;
    }
}

PrivateDisplay::~PrivateDisplay() {
    stop(windowManager_, SIGTERM);
    stop(server_, SIGTERM);
    stop(host_, SIGTERM);
}

void PrivateDisplay::killServer() { stop(server_, SIGKILL); }

}  // namespace tixing::testing
