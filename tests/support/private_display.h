#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace tixing::testing {

enum class WindowManager { openbox, fluxbox, i3, none };

struct DisplayOptions {
    // Each with a configuration of the tests' own, without key bindings that could take typed keys.
    WindowManager windowManager = WindowManager::openbox;
    int dpi = 96;  // the server's, and Xft.dpi in its resource database when not 96
    int width = 1920;
    int height = 1080;
    // Two monitors side by side instead, 1280 x 1024 on the left and 1600 x 900 on the right, on
    // Xephyr in an Xvfb of its own (the size above is then not used): as one X screen with RandR 1.5
    // monitors, the right one primary; or as two X screens joined by Xinerama, with RandR off.
    enum class TwoMonitors { none, randr, xinerama } twoMonitors = TwoMonitors::none;
    // Gives every character of tests/typed-characters.txt a spare key, so that XProbe::type can type it.
    bool mapTypedCharacters = true;
};

// An X server (Xvfb) and a window manager of their own. The tests' shared display is one, started
// by scripts/test-display.sh through tixing_test_display; a test that takes the server away, or
// needs another window manager, dpi or size, starts one of its own.
class PrivateDisplay {
public:
    // Returns once the window manager manages the screen; throws if the server or it does not start.
    explicit PrivateDisplay(DisplayOptions options = {});
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return name_; }  // such as ":3", for DISPLAY
    const DisplayOptions& options() const { return options_; }

    // Starts another client on this display (an input-method daemon such as fcitx5, a compositor),
    // ended with the display, and waits until ready, asked each time the server tells of a change,
    // says it is up; throws if it is not within the deadline.
    Process& startClient(std::vector<std::string> command, const std::string& what,
                         const std::function<bool()>& ready = {},
                         std::chrono::milliseconds deadline = std::chrono::seconds(10),
                         std::map<std::string, std::optional<std::string>> environment = {});

    // Kills the X server outright, as a crash would; every client's connection breaks at once.
    void killServer();
    // Kills the X server outright and starts another on the same display number, as a display
    // manager does after a crash; the window manager and the clients went with the first. Another
    // test's server may take the free number first, which does as well: either way a server that is
    // not the first answers to the name. A single-screen display only.
    void replaceServer();
    // Until it has been killed, or has ended by itself. Once it has, its number may already name
    // another test's display.
    bool serverRunning();
    // Stops the X server without ending it, as a hung one would: a client waiting for a reply waits
    // until it is resumed. The display resumes it before it ends.
    void freezeServer();
    void thawServer();

private:
    std::vector<std::string> xvfbCommand() const;

    DisplayOptions options_;
    std::string name_;
    std::optional<Process> host_;  // the Xvfb a nested server shows its screens in
    std::optional<Process> server_;
    std::optional<Process> windowManager_;
    std::vector<std::unique_ptr<Process>> clients_;
};

}  // namespace tixing::testing
