#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/process.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {

// build/tixing (or another copy of the program, such as an installed one), started for one test in a
// working directory of its own, with no speech credentials unless the test gives some, and killed when
// the test ends if it is still running.
class Program {
public:
    explicit Program(std::map<std::string, std::string> environment = {},
                     std::filesystem::path program = TIXING_PROGRAM);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return process_->pid(); }
    const std::filesystem::path& workingDirectory() const { return workingDirectory_; }
    // Where the program keeps its short-lived files ($XDG_RUNTIME_DIR).
    const std::filesystem::path& runtimeDirectory() const { return runtimeDirectory_; }
    bool running() { return process_->running(); }
    // Its threads, and its open file descriptors with its X connections among them; 0 once it has ended.
    std::size_t threadCount() const;
    std::size_t openFileCount() const;
    // The exit status, once the program has ended within the deadline.
    std::optional<int> waitForExit(std::chrono::milliseconds deadline) { return process_->waitForExit(deadline); }
    // What it has printed so far, stdout and stderr together.
    std::string output() const { return process_->output(); }
    Process& process() { return *process_; }

private:
    std::filesystem::path testDirectory_;
    std::filesystem::path workingDirectory_;
    std::filesystem::path runtimeDirectory_;
    std::optional<Process> process_;  // last, so that it ends before its directories go
};

// Fails the running test when the program's stderr holds an X error: every one it does not know to be
// harmless is printed there. Apart from Xlib's headers, whose Bool is a macro that breaks GoogleTest's.
void failOnXErrors(const std::string& errorOutput);

// A local time of day that many seconds from now, as the time field takes it, and that second's start.
struct Moment {
    std::string text;
    std::chrono::system_clock::time_point start;
};
Moment secondsFromNow(int seconds, const char* format = "%H:%M:%S");
// What is left until a moment of the wall clock, as a deadline to wait for; none once it has passed.
std::chrono::milliseconds timeUntil(std::chrono::system_clock::time_point moment);

// A point inside a window, or a distance on the screen, in pixels.
struct Offset {
    int x = 0;
    int y = 0;
};

// The program's windows as the user sees them.
class Screen {
public:
    // On the display DISPLAY names, or on the one named.
    explicit Screen(Program& program, const char* displayName = nullptr) : program_(program), probe_(displayName) {}

    XProbe& probe() { return probe_; }
    // Its viewable windows of this size.
    std::vector<Window> windowsSized(int width, int height);
    // Waits for the panel to be up where the program put it and returns it.
    Window waitForPanel();
    // The same, with the time field emptied, so that a press gives a 3-second notice ("时间格式错误！")
    // and starts no reminder.
    Window waitForPanelWithoutReminders();
    // Whether the program's input method is the server's: pinyin typed into the text field ("nihao"
    // and a space) comes out as 你好, tried again until the deadline, as the program takes a server up
    // some time after it has started, or after the server has. A panel typing by itself holds the
    // letters as they are.
    bool composesWithInputMethod(Window panel, std::chrono::milliseconds deadline = 15s);
    // Waits until there are this many notices and returns them.
    std::vector<Window> waitForNotices(std::size_t count, std::chrono::milliseconds deadline = 5s);

    // Points on the panel: its button and its two fields.
    void clickButton(Window panel);
    void clickTimeField(Window panel);
    void clickTextField(Window panel);
    // Replaces a field's whole content by typing.
    void typeInto(Window panel, bool timeField, const std::string& utf8);
    // Drags with the left button from a point of a window (the panel, a notice) over that travel, in
    // ten steps.
    void drag(Window window, Offset from, Offset travel);
    // Right-clicks at a point of the panel and returns the menu that comes up (None if none does
    // within the deadline).
    Window postMenu(Window panel, int x, int y, std::chrono::milliseconds deadline = 5s);
    // Chooses "退出", the menu's last item.
    void quit(Window panel);
    // What a field holds, copied to the clipboard with Ctrl+A, Ctrl+C.
    std::optional<std::string> copyField(Window panel, bool timeField);
    // What the field that has the keyboard focus holds once it has settled, copied by keys alone: a
    // click would be taken at once, ahead of keys the input method still holds. Its commits may even
    // come after keys typed later (ibus answers the keys it does not use at once, and commits what its
    // engine composed when the engine has answered), so it is copied until two copies agree. None if
    // nothing was copied.
    std::optional<std::string> settledField();

private:
    void clickAt(Window panel, int x, int y);

    Program& program_;
    XProbe probe_;
};

}  // namespace tixing::testing
