#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tixing::testing {

// The input-method servers of the desktops users run, speaking XIM to the program.
enum class InputMethodServer { fcitx5, ibus };

// An X server and window manager of a test's own, for a test that takes the server away: the
// display the other tests share must outlive every test.
class PrivateDisplay {
public:
    PrivateDisplay();  // returns once the window manager manages the screen
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return name_; }  // such as ":3", for DISPLAY
    // Kills the X server outright, as a crash would; every client's connection breaks at once.
    void killServer();

    // Starts an input-method server on the display, with a home of its own, and returns once it has
    // registered there; a program started later with inputMethodModifiers() in XMODIFIERS connects to it.
    void startInputMethod(InputMethodServer server);
    std::string inputMethodModifiers() const;
    // The process that answers the program's XIM requests: SIGSTOP makes a server that never answers.
    pid_t inputMethodPid() const;

private:
    std::string name_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    pid_t inputMethod_ = -1;
    InputMethodServer inputMethodServer_ = InputMethodServer::fcitx5;
    std::filesystem::path inputMethodHome_;
};

}  // namespace tixing::testing
