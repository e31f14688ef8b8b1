#include "tests/system/program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tixing::testing {

Program::Program(std::map<std::string, std::string> environment) {
    char pattern[] = "/tmp/tixing-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    workingDirectory_ = pattern;
    // No credentials, no configuration file and no real endpoint: a notice's speech fails at once,
    // quietly, unless the test brings a double of the service.
    std::map<std::string, std::string> settings = {
        {"XDG_CONFIG_HOME", (workingDirectory_ / "config").string()},
        {"XDG_RUNTIME_DIR", workingDirectory_.string()},
        {"TIXING_TOKEN_URL", "http://127.0.0.1:9/token"},
        {"TIXING_TTS_URL", "http://127.0.0.1:9/tts"},
        {"TIXING_AUDIO_SINK", "fakesink sync=true"},
    };
    for (auto& [name, value] : environment) settings[name] = value;
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"}) unsetenv(name);
        for (auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
        if (chdir(workingDirectory_.c_str()) != 0) _exit(126);
        execl(TIXING_PROGRAM, TIXING_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
}

Program::~Program() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitForExit(5s);
    }
    std::error_code ignored;
    std::filesystem::remove_all(workingDirectory_, ignored);
}

bool Program::running() {
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> Program::waitForExit(std::chrono::milliseconds deadline) {
    waitUntil([&] { return !running(); }, deadline);
    return status_;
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
    waitUntil(
        [&] {
            auto panels = windowsSized(200, 100);
            if (panels.empty()) return false;
            panel = panels.front();
            return true;
        },
        10s);
    if (panel == None) throw std::runtime_error("the panel did not come up");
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
    waitUntil(
        [&] {
            notices = windowsSized(600, 50);
            return notices.size() == count;
        },
        deadline);
    return notices;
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

std::optional<std::string> Screen::copyField(Window panel, bool timeField) {
    timeField ? clickTimeField(panel) : clickTextField(panel);
    probe_.clearSelection("CLIPBOARD");
    probe_.key("a", "Control_L");
    probe_.key("c", "Control_L");
    return probe_.selectionText("CLIPBOARD");
}

}  // namespace tixing::testing
