// How quickly the panel's menu opens while reminders wait: it lists every one of them. Builds the
// panel in this process as the program's main does, starts 0, 100 and then 1 000 reminders that do
// not fall due during the run, and times a right-click on the panel (through XTest) to the menu
// mapped, seen from a connection of our own that hears every map on the root window.
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "bench/in_process.h"
#include "platform/tasks.h"
#include "tests/support/map_watch.h"
#include "tests/support/waiting_reminders.h"
#include "tests/support/x_probe.h"
#include "ui/panel.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::size_t waitingCounts[] = {0, 100, 1000};
constexpr int runs = 20;
constexpr auto mapDeadline = 5s;
constexpr auto settling = 1s;  // the reminders' threads starting up are not what is measured
// An odd pause between clicks lets them fall at every point between the reminders' polls.
constexpr auto betweenClicks = 130ms;

// A point on the panel, from its top-left: its text field.
constexpr int fieldX = 70, fieldY = 50;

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

bool measure(testing::MapWatch& watch, testing::XProbe& probe, const testing::Geometry& panel) {
    std::printf("menu: %u cores; ms from a right-click on the panel to its menu mapped, %d clicks each\n",
                std::thread::hardware_concurrency(), runs);
    std::printf("menu: %7s %8s %8s %8s\n", "waiting", "median", "best", "worst");
    std::size_t started = 0;
    for (const std::size_t count : waitingCounts) {
        testing::startWaitingReminders(count - started);
        started = count;
        std::this_thread::sleep_for(settling);
        // The menu lays out each text the first time it lists it; later openings only those new.
        const auto first = rightClickToMenu(watch, probe, panel);
        if (!first) return false;
        std::printf("menu: %7zu waiting, the first opening that lists them: %.1f ms (not counted)\n", count, *first);
        const auto untilMapped = timeRuns(runs, [&] { return rightClickToMenu(watch, probe, panel); });
        if (!untilMapped) return false;
        printTimesRow("menu", count, *untilMapped);
    }
    return true;
}

int run() {
    setUpLikeTheProgram();
    testing::MapWatch watch;
    testing::XProbe probe;
    platform::startTask([] { servePanel(); });
    const auto panel = watch.nextFirstMapOf(::getpid(), 10s);
    if (!panel) throw std::runtime_error("the panel did not come up");
    const bool measured = measure(watch, probe, probe.geometry(panel->client));
    probe.closeByWindowManager(panel->client);
    const bool stopped = stopEveryTask("menu_bench");
    return measured && stopped ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("menu_bench", tixing::bench::run); }
