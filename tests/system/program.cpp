#include "tests/system/program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "tests/support/process_counts.h"

namespace tixing::testing {

Program::Program(std::map<std::string, std::string> environment, std::filesystem::path program) {
    char pattern[] = "/tmp/tixing-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    testDirectory_ = pattern;
    workingDirectory_ = testDirectory_ / "work";
    runtimeDirectory_ = testDirectory_ / "runtime";
    std::filesystem::create_directories(workingDirectory_);
    std::filesystem::create_directories(runtimeDirectory_);
    std::filesystem::permissions(runtimeDirectory_, std::filesystem::perms::owner_all);
    // No credentials, no configuration file and no real endpoint, and the service as the only voice:
    // a notice's speech fails at once, quietly, unless the test brings a double of the service or
    // asks for the local voice.
    Process::Options options;
    options.workingDirectory = workingDirectory_;
    for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"})
        options.environment[name] = std::nullopt;
    options.environment.insert({
        {"TIXING_SPEECH", "service"},
        {"XDG_CONFIG_HOME", (testDirectory_ / "config").string()},
        {"XDG_CACHE_HOME", (testDirectory_ / "cache").string()},
        // GStreamer's plugin registry, which it would write to that cache: one for every test of this
        // build, not the user's. A program started with none scans every plugin at its first sound,
        // half a second here, and the tests' signals and faults came during that scan, which nothing
        // ends early, more often than during the speech they were aimed at.
        {"GST_REGISTRY_1_0", (program.parent_path() / "gstreamer-registry.bin").string()},
        {"XDG_RUNTIME_DIR", runtimeDirectory_.string()},
        {"TIXING_TOKEN_URL", "http://127.0.0.1:9/token"},
        {"TIXING_TTS_URL", "http://127.0.0.1:9/tts"},
        {"TIXING_AUDIO_SINK", "fakesink sync=true"},
    });
    for (auto& [name, value] : environment) options.environment[name] = value;
    process_.emplace(std::vector<std::string>{program.string()}, std::move(options));
}

Program::~Program() {
    if (process_) {
        // Every X error the program does not know to be harmless is printed, and is a fault of its own.
        if (process_->running()) process_->stop(SIGKILL, 5s);
        failOnXErrors(process_->output());
    }
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(testDirectory_, ignored);
}

std::size_t Program::threadCount() const { return testing::threadCount(std::to_string(pid())); }

std::size_t Program::openFileCount() const { return testing::openFileCount(std::to_string(pid())); }

Moment secondsFromNow(int seconds, const char* format) {
    using std::chrono::system_clock;
    auto whole = std::chrono::floor<std::chrono::seconds>(system_clock::now()) + std::chrono::seconds(seconds);
    std::time_t at = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return {text, whole};
}

std::chrono::milliseconds timeUntil(std::chrono::system_clock::time_point moment) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - std::chrono::system_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::vector<Window> Screen::windowsSized(int width, int height) {
    std::vector<Window> found;
    for (Window window : probe_.windowsOf(program_.pid())) {
        Geometry geometry = probe_.geometry(window);
        if (geometry.width == width && geometry.height == height && probe_.viewable(window)) found.push_back(window);
    }
    return found;
}

Window Screen::waitForPanel() {
    Window panel = None;
    probe_.waitFor(
        "the panel to come up",
        [&] {
            auto panels = windowsSized(200, 100);
            if (panels.empty()) return false;
            // Where the program put it: a window manager may first show it elsewhere (i3, its frame's
            // offset lower) until the program moves it back, and a click aimed at it in between lands
            // beside the field it was aimed at, its keys in no field.
            auto hints = probe_.normalHints(panels.front());
            Geometry at = probe_.geometry(panels.front());
            if (!hints || at.x != hints->x || at.y != hints->y) return false;
            panel = panels.front();
            return true;
        },
        10s + sanitizerNoticeTime);
    if (panel == None) {
        std::string windows;
        for (Window window : probe_.windowsOf(program_.pid())) {
            Geometry at = probe_.geometry(window);
            windows += " " + std::to_string(at.width) + "x" + std::to_string(at.height) +
                       (probe_.viewable(window) ? " viewable" : " not viewable") + ";";
        }
        throw std::runtime_error(
            "the panel did not come up; its windows the window manager knows:" + windows + " the program is " +
            (program_.running() ? std::string("running") : describeStatus(program_.waitForExit(0ms))) +
            " and printed: " + program_.output());
    }
    return panel;
}

Window Screen::waitForPanelWithoutReminders() {
    Window panel = waitForPanel();
    clickTimeField(panel);
    probe_.key("a", "Control_L");
    probe_.key("BackSpace");
    return panel;
}

std::vector<Window> Screen::waitForNotices(std::size_t count, std::chrono::milliseconds deadline) {
    std::vector<Window> notices;
    probe_.waitFor(
        std::to_string(count) + " notices on screen",
        [&] {
            notices = windowsSized(600, 50);
            return notices.size() == count;
        },
        deadline);
    return notices;
}

// Tried again until the deadline: the panel takes the server up a moment after it is shown. A try
// whose letters reached the server only in part may leave it composing them, or in a mode of its
// engine that swallows what comes next (ibus's pinyin, now and then): Escape leaves whatever the
// server holds before the next try, as a user would.
bool Screen::composesWithInputMethod(Window panel, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    do {
        typeInto(panel, false, "nihao ");
        if (settledField() == "你好") return true;
        probe_.key("Escape");
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void Screen::clickAt(Window panel, int x, int y) {
    Geometry geometry = probe_.geometry(panel);
    probe_.click(1, geometry.x + x, geometry.y + y);
}

void Screen::clickButton(Window panel) { clickAt(panel, 100, 81); }
void Screen::clickTimeField(Window panel) { clickAt(panel, 70, 20); }
void Screen::clickTextField(Window panel) { clickAt(panel, 70, 50); }

void Screen::typeInto(Window panel, bool timeField, const std::string& utf8) {
    timeField ? clickTimeField(panel) : clickTextField(panel);
    probe_.key("a", "Control_L");
    probe_.type(utf8);
}

void Screen::drag(Window window, Offset from, Offset travel) {
    constexpr int steps = 10;
    Geometry geometry = probe_.geometry(window);
    const int x = geometry.x + from.x;
    const int y = geometry.y + from.y;
    probe_.movePointer(x, y);
    probe_.press(1);
    for (int step = 1; step <= steps; ++step)
        probe_.movePointer(x + travel.x * step / steps, y + travel.y * step / steps);
    probe_.release(1);
}

Window Screen::postMenu(Window panel, int x, int y, std::chrono::milliseconds deadline) {
    // The window manager keeps override-redirect windows of its own; the menu is the new one.
    auto before = probe_.overrideRedirectWindows();
    Geometry geometry = probe_.geometry(panel);
    probe_.click(3, geometry.x + x, geometry.y + y);
    Window menu = None;
    if (!probe_.waitFor(
            "the menu to come up",
            [&] {
                for (Window window : probe_.overrideRedirectWindows()) {
                    if (std::find(before.begin(), before.end(), window) == before.end()) menu = window;
                }
                return menu != None;
            },
            deadline)) {
        return None;
    }
    // Mapped is not yet up: until the menu holds the pointer, a click would go past it. No event
    // tells of a grab, so this looks every few milliseconds.
    probe_.waitFor(
        "the menu to hold the pointer", [&] { return probe_.pointerHeldByAnother(); }, deadline, 5ms);
    return menu;
}

// Far enough up from the menu's lower edge to be inside its last item, whatever its font.
constexpr int quitItemFromBottom = 6;

void Screen::quit(Window panel) {
    Window menu = postMenu(panel, 100, 81);
    if (menu == None) throw std::runtime_error("the menu did not come up");
    // "退出" is the last item, below any waiting reminders.
    Geometry posted = probe_.geometry(menu);
    probe_.click(1, posted.x + posted.width / 2, posted.y + posted.height - quitItemFromBottom);
}

std::optional<std::string> Screen::copyField(Window panel, bool timeField) {
    timeField ? clickTimeField(panel) : clickTextField(panel);
    probe_.clearSelection("CLIPBOARD");
    probe_.key("a", "Control_L");
    probe_.key("c", "Control_L");
    return probe_.selectionText("CLIPBOARD");
}

std::optional<std::string> Screen::settledField() {
    std::optional<std::string> last;
    for (int copy = 0; copy < 20; ++copy) {
        probe_.clearSelection("CLIPBOARD");
        probe_.key("a", "Control_L");
        probe_.key("c", "Control_L");
        // Nothing to copy is no answer yet: a commit may be on its way.
        std::optional<std::string> copied = probe_.selectionText("CLIPBOARD", 500ms, false);
        if (copied && copied == last) return copied;
        last = copied;
    }
    return last;
}

}  // namespace tixing::testing
