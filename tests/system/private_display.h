#pragma once

#include <sys/types.h>

#include <string>

namespace tixing::testing {

// Desktops other than the shared display's one 1920 x 1080 monitor at 96 dpi.
struct DisplayOptions {
    int dpi = 96;  // the server's, and Xft.dpi in its resource database when not 96
    // Two monitors side by side, 1280 x 1024 on the left and 1600 x 900 on the right, on Xephyr in
    // an Xvfb of its own: as one X screen with RandR 1.5 monitors, the right one primary; or as two
    // X screens joined by Xinerama, with RandR turned off.
    enum class TwoMonitors { none, randr, xinerama } twoMonitors = TwoMonitors::none;
};

// An X server and window manager of a test's own, for a test that takes the server away or needs
// another kind of screen: the display the other tests share must outlive every test.
class PrivateDisplay {
public:
    explicit PrivateDisplay(DisplayOptions options = {});  // returns once the window manager manages the screen
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return name_; }  // such as ":3", for DISPLAY
    // Kills the X server outright, as a crash would; every client's connection breaks at once.
    void killServer();

private:
    std::string name_;
    pid_t host_ = -1;  // the Xvfb that a nested server draws into
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

}  // namespace tixing::testing
