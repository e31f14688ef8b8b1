#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tixing::testing {

// The window managers the tests run the program under, each with a configuration of ours under tests/.
enum class WindowManager { openbox, fluxbox, i3 };
const char* nameOf(WindowManager windowManager);

// An X server and window manager of a test's own, for a test that takes the server away: the
// display the other tests share must outlive every test.
class PrivateDisplay {
public:
    // Returns once the window manager manages the screen.
    explicit PrivateDisplay(WindowManager windowManager = WindowManager::openbox);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return name_; }  // such as ":3", for DISPLAY
    // Kills the X server outright, as a crash would; every client's connection breaks at once.
    void killServer();

private:
    std::filesystem::path home_;  // the window manager's own, for what it writes
    std::string name_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

}  // namespace tixing::testing
