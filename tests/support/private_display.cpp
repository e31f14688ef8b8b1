#include "tests/system/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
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

pid_t spawn(const char* path, std::initializer_list<const char*> arguments, int keepOpen = -1) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepOpen) close(fd);
        }
        std::vector<char*> argv{const_cast<char*>(path)};
        for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
        argv.push_back(nullptr);
        execvp(path, argv.data());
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
    if (!waitUntil([&] { return windowManagerUp(name_); }, 10s)) {
        stop(windowManager_, SIGKILL);
        stop(server_, SIGKILL);
        throw std::runtime_error("openbox did not start on " + name_);
    }
}

PrivateDisplay::~PrivateDisplay() {
    stop(windowManager_, SIGTERM);
    stop(server_, SIGTERM);
}

void PrivateDisplay::killServer() { stop(server_, SIGKILL); }

}  // namespace tixing::testing
