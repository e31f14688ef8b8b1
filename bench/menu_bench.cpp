// How quickly the panel's menu opens while reminders wait: it lists every one of them. Builds the
// panel in this process as the program's main does, starts 0, 100, 1 000 and then 2 000 reminders
// that do not fall due during the run, and times a right-click on the panel (through XTest) to the
// menu mapped, seen from a connection of our own that hears every map on the root window. The
// first opening after reminders were added is shown on its own: it is the one that meets their
// texts for the first time.
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "bench/in_process.h"
#include "platform/tasks.h"
#include "platform/utf8.h"
#include "tests/support/map_watch.h"
#include "tests/support/waiting_reminders.h"
#include "tests/support/x_probe.h"
#include "ui/panel.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::size_t waitingCounts[] = {0, 100, 1000, 2000};
constexpr int runs = 20;
constexpr auto mapDeadline = 5s;
// Neither the reminders' threads starting up nor the panel's own start is what is measured.
constexpr auto settling = 1s;
// An odd pause between clicks lets them fall at every point between the reminders' polls.
constexpr auto betweenClicks = 130ms;

// A point on the panel, from its top-left: its text field.
constexpr int fieldX = 70, fieldY = 50;

// Texts as a day's worth of reminders in Chinese could have them, though more of them: 2 to 30
// characters from the first 3 000 of the CJK block, so that the menu meets thousands of different
// characters, and one in 40 at the text field's bound of 2 048 characters, far wider than an item.
constexpr char32_t firstCharacter = 0x4E00;
constexpr unsigned characterPool = 3000;
constexpr std::size_t longTextEvery = 40;
constexpr std::size_t longTextLength = 2048;

std::string reminderText(std::size_t n) {
    std::minstd_rand random(static_cast<unsigned>(n) + 1);
    const std::size_t length = n % longTextEvery == 0 ? longTextLength : 2 + random() % 29;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) platform::utf8::append(text, firstCharacter + static_cast<char32_t>(random() % characterPool));
    return text;
}

std::optional<double> rightClickToMenu(testing::MapWatch& watch, testing::XProbe& probe,
                                       const testing::Geometry& panel) {
    probe.movePointer(panel.x + fieldX, panel.y + fieldY);
    // Press and release go out together; XProbe::release would wait for the pointer to be free,
    // which it is not while the menu is up.
    const auto start = std::chrono::steady_clock::now();
    XTestFakeButtonEvent(probe.display(), 3, True, CurrentTime);
    XTestFakeButtonEvent(probe.display(), 3, False, CurrentTime);
    XFlush(probe.display());
    const auto mapped = watch.nextOverrideRedirectMap(mapDeadline);
    if (!mapped) {
        std::fprintf(stderr, "menu_bench: no menu came up\n");
        return std::nullopt;
    }
    // Escape reaches the menu only once it holds the keyboard, as it does when it is fully up.
    if (!testing::waitUntil([&] { return probe.pointerHeldByAnother(); })) {
        std::fprintf(stderr, "menu_bench: the menu did not take the pointer\n");
        return std::nullopt;
    }
    probe.key("Escape");
    if (!testing::waitUntil([&] { return !probe.viewable(mapped->client); })) {
        std::fprintf(stderr, "menu_bench: the menu did not go down\n");
        return std::nullopt;
    }
    std::this_thread::sleep_for(betweenClicks);
    return Milliseconds(mapped->steadyArrival - start).count();
}

// A panel of its own for each count, so that its first opening meets every text for the first
// time, as after a day's reminders were added one by one without the menu being opened.
bool measure(testing::MapWatch& watch, testing::XProbe& probe) {
    std::printf("menu: %u cores; ms from a right-click on a new panel to its menu mapped: its first opening,"
                " then %d more\n",
                std::thread::hardware_concurrency(), runs);
    std::printf("menu: %7s %8s %8s %8s %8s\n", "waiting", "first", "median", "best", "worst");
    std::size_t started = 0;
    for (const std::size_t count : waitingCounts) {
        testing::startWaitingReminders(started, count - started, reminderText);
        started = count;
        platform::startTask([] { servePanel(); });
        const auto panel = watch.nextFirstMapOf(::getpid(), 10s);
        if (!panel) {
            std::fprintf(stderr, "menu_bench: the panel did not come up\n");
            return false;
        }
        std::this_thread::sleep_for(settling);
        const testing::Geometry at = probe.geometry(panel->client);
        const auto first = rightClickToMenu(watch, probe, at);
        const auto later = first ? timeRuns(runs, [&] { return rightClickToMenu(watch, probe, at); }) : std::nullopt;
        probe.closeByWindowManager(panel->client);
        if (!later) return false;
        std::printf("menu: %7zu %8.1f %8.1f %8.1f %8.1f\n", count, *first, median(*later), best(*later),
                    worst(*later));
        std::fflush(stdout);
    }
    return true;
}

int run() {
    setUpLikeTheProgram();
    testing::MapWatch watch;
    testing::XProbe probe;
    const bool measured = measure(watch, probe);
    const bool stopped = stopEveryTask("menu_bench");
    return measured && stopped ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("menu_bench", tixing::bench::run); }
