#include "tests/system/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/x_probe.h"

namespace tixing::testing {
namespace {

pid_t spawn(const char* path, std::initializer_list<const char*> arguments, int keepOpen = -1, bool quiet = false) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (quiet) {
            // fluxbox reports every setting its configuration leaves at the default.
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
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
    // fluxbox sometimes leaves a SIGTERM unanswered.
    if (!waitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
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

// Whether the window manager takes a new window in. It announces itself before it has finished
// starting, and a window mapped in that time may never be managed (seen with openbox), so a window
// of the test's own goes first.
bool windowManagerServes(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    const bool managed = waitUntil(
        [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data);
            if (data != nullptr) XFree(data);
            return count > 0;
        },
        1s);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return managed;
}

// Starts the window manager on the display, with a home of its own for whatever it writes there.
pid_t startWindowManager(WindowManager windowManager, const std::string& display, const std::filesystem::path& home) {
    const std::string displayVariable = "DISPLAY=" + display;
    const std::string homeVariable = "HOME=" + home.string();
    const std::string configDirectory = TIXING_TEST_CONFIG_DIR;
    switch (windowManager) {
    case WindowManager::openbox:
        return spawn("env", {displayVariable.c_str(), homeVariable.c_str(), "openbox", "--sm-disable", "--config-file",
                             (configDirectory + "/openbox-rc.xml").c_str()}, -1, true);
    case WindowManager::fluxbox: {
        // fluxbox fills ~/.fluxbox with its own defaults, key bindings included, where files are missing.
        const std::filesystem::path settings = home / ".fluxbox";
        std::filesystem::create_directories(settings);
        std::filesystem::copy_file(configDirectory + "/fluxbox-init", settings / "init");
        std::filesystem::copy_file(configDirectory + "/fluxbox-keys", settings / "keys");
        std::filesystem::copy_file(configDirectory + "/fluxbox-overlay", settings / "overlay");
        const std::string init = (settings / "init").string();
        return spawn("env", {displayVariable.c_str(), homeVariable.c_str(), "fluxbox", "-rc", init.c_str()}, -1, true);
    }
    case WindowManager::i3:
        return spawn("env", {displayVariable.c_str(), homeVariable.c_str(), "i3", "-c",
                             (configDirectory + "/i3-config").c_str()}, -1, true);
    }
    throw std::logic_error("unknown window manager");
}

}  // namespace

const char* nameOf(WindowManager windowManager) {
    switch (windowManager) {
    case WindowManager::openbox: return "openbox";
    case WindowManager::fluxbox: return "fluxbox";
    case WindowManager::i3: return "i3";
    }
    return "?";
}

PrivateDisplay::PrivateDisplay(WindowManager windowManager) {
    char pattern[] = "/tmp/tixing-wm-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    home_ = pattern;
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
        std::filesystem::remove_all(home_);
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + std::to_string(display);
    try {
        windowManager_ = startWindowManager(windowManager, name_, home_);
    } catch (...) {
        stop(server_, SIGKILL);
        std::filesystem::remove_all(home_);
        throw;
    }
    if (!waitUntil([&] { return windowManagerUp(name_) && windowManagerServes(name_); }, 10s)) {
        stop(windowManager_, SIGKILL);
        stop(server_, SIGKILL);
        std::filesystem::remove_all(home_);
        throw std::runtime_error(std::string(nameOf(windowManager)) + " did not start on " + name_);
    }
}

PrivateDisplay::~PrivateDisplay() {
    // The server first: a window manager ends with its connection, and fluxbox may ignore SIGTERM.
    stop(server_, SIGTERM);
    stop(windowManager_, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

void PrivateDisplay::killServer() { stop(server_, SIGKILL); }

}  // namespace tixing::testing
