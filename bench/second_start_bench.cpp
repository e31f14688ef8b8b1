// How quickly a second start of tixing on a display brings the first one's panel into view: raised
// from under another window while it is open, and opened anew once it has been closed with
// reminders still waiting. Starts the first tixing on the benchmark display, then, twenty times
// each, spawns a second one and watches the panel's corner of the screen from a connection of its
// own until every control of the panel is to be seen there. Also when the second start itself
// ended: it opens no window and should be gone within 100 ms.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/drawn_watch.h"
#include "bench/figures.h"
#include "bench/panel_pixels.h"
#include "tests/support/covering_window.h"
#include "tests/support/process.h"
#include "tests/support/speech_off.h"
#include "tests/support/x_probe.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int runs = 20;
constexpr auto deadline = 10s;

testing::ProcessOptions spawned() {
    testing::ProcessOptions options;
    options.environment = {{"XMODIFIERS", "@im=none"}};
    options.spawn = true;
    return options;
}

bool endedWell(testing::Process& second, const std::optional<int>& status, const char* what) {
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return true;
    std::fprintf(stderr, "second_start_bench: %s; the second start ended with %s and printed:\n%s\n", what,
                 testing::describeStatus(status).c_str(), second.output().c_str());
    return false;
}

// Spawns a second start and times it until the panel is seen.
std::optional<double> untilShown(DrawnWatch& watch) {
    watch.forgetEarlierChanges();
    testing::Process second({TIXING_PROGRAM}, spawned());
    const auto shown = watch.waitUntilDrawn(deadline);
    const bool ended = endedWell(second, second.waitForExit(deadline), shown ? "the panel was shown" : "no panel was shown");
    if (!shown) {
        std::fprintf(stderr, "second_start_bench: no panel was shown within %lld s\n",
                     static_cast<long long>(std::chrono::seconds(deadline).count()));
    }
    if (!ended || !shown) return std::nullopt;
    return Milliseconds(*shown - second.startedAt()).count();
}

// Spawns a second start and times it until it has ended, with the panel up.
std::optional<double> untilEnded() {
    testing::Process second({TIXING_PROGRAM}, spawned());
    const auto status = second.waitForExit(deadline);
    const auto ended = std::chrono::steady_clock::now();
    if (!endedWell(second, status, "timed to its end")) return std::nullopt;
    return Milliseconds(ended - second.startedAt()).count();
}

std::string anHourFromNow() {
    const std::time_t at = std::time(nullptr) + 3600;
    std::tm local{};
    localtime_r(&at, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Starts a reminder that does not fall due during the run, so that the program stays once its
// panel is closed.
void startAReminder(testing::XProbe& probe, const ScreenArea& panel) {
    probe.click(1, panel.x + 70, panel.y + 50);
    probe.type("bench");
    probe.click(1, panel.x + 70, panel.y + 20);
    probe.key("a", "Control_L");
    probe.type(anHourFromNow());
    probe.click(1, panel.x + 100, panel.y + 81);
}

std::optional<Window> panelOf(testing::XProbe& probe, pid_t pid) {
    for (Window window : probe.windowsOf(pid)) {
        const testing::Geometry at = probe.geometry(window);
        if (at.width == 200 && at.height == 100 && probe.viewable(window)) return window;
    }
    return std::nullopt;
}

void printFigures(const char* what, const std::vector<double>& milliseconds) {
    std::printf("second start: %-42s %6.1f ms (median of %d, worst %.1f)\n", what, median(milliseconds), runs,
                worst(milliseconds));
}

int run() {
    testing::keepSpeechOffTheNetwork();
    testing::XProbe probe;
    const ScreenArea corner{probe.screenWidth() - 200, probe.screenHeight() - 140, 200, 100};
    DrawnWatch watch(corner, [](XImage& image) { return PanelPixels{image}.drawn(); });
    if (!watch.waitUntilCleared(deadline)) throw std::runtime_error("a panel is on the screen already");

    testing::Process first({TIXING_PROGRAM}, spawned());
    if (!watch.waitUntilDrawn(deadline)) throw std::runtime_error("the first start drew no panel");

    const auto ended = timeRuns(runs, untilEnded);
    if (!ended) return 1;
    printFigures("ended, the first one's panel up, after", *ended);
    const auto raised = timeRuns(runs, [&]() -> std::optional<double> {
        // Another program's window over the panel, as a person's editor or browser would be.
        const testing::CoveringWindow cover({corner.x - 100, corner.y - 100, corner.width + 100, corner.height + 140});
        if (!watch.waitUntilCleared(deadline)) throw std::runtime_error("the panel stayed over the other window");
        return untilShown(watch);
    });
    if (!raised) return 1;
    printFigures("panel raised from under a window after", *raised);

    startAReminder(probe, corner);
    const auto reopened = timeRuns(runs, [&] {
        // Seen on the screen a moment before the window manager lists it.
        std::optional<Window> panel;
        probe.waitFor("the panel to be listed", [&] { return (panel = panelOf(probe, first.pid())).has_value(); });
        if (!panel) throw std::runtime_error("the panel is not up");
        // Closed as "退出" closes it: its loop ends, and the waiting reminder keeps the program.
        probe.closeByWindowManager(*panel);
        if (!probe.waitFor("the panel to close", [&] { return !probe.viewable(*panel); }) ||
            !watch.waitUntilCleared(deadline)) {
            throw std::runtime_error("the panel did not close");
        }
        if (!first.running()) throw std::runtime_error("the program ended with a reminder waiting");
        return untilShown(watch);
    });
    if (!reopened) return 1;
    printFigures("panel opened anew, after it closed, after", *reopened);
    first.stop(SIGTERM, 2s);
    return 0;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("second_start_bench", tixing::bench::run); }
