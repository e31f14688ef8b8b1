// How quickly a notice comes up while others are open: with 0, 1, 10 and then 100 notices on screen
// in this process, times Function::notice to its window mapped, seen from a connection of our own
// that hears every map on the root window. Each notice holds an X connection of its own, so the
// X server's client limit (256 by default) caps how many can be open; 100 stays well below it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/close_window.h"
#include "bench/figures.h"
#include "bench/in_process.h"
#include "tests/support/map_watch.h"
#include "platform/tasks.h"
#include "services/function.h"
#include "tests/support/x_probe.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::size_t openCounts[] = {0, 1, 10, 100};
constexpr int runs = 10;
constexpr int openForSeconds = 600;  // longer than the run: the benchmark closes every notice itself
constexpr auto mapDeadline = 5s;
// Each new notice restyles itself and starts counting down; the next one is timed after that.
constexpr auto settling = 500ms;

struct Shown {
    double untilMappedMs = 0;
    Window client = None;
};

std::optional<Shown> showNotice(testing::MapWatch& watch, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    Function().notice(text, openForSeconds);
    const auto mapped = watch.nextFirstMapOf(::getpid(), mapDeadline);
    if (!mapped) {
        std::fprintf(stderr, "open_notices_bench: a notice did not come up\n");
        return std::nullopt;
    }
    return Shown{Milliseconds(mapped->steadyArrival - start).count(), mapped->client};
}

// Shows a notice and closes it again, so that every run finds the same number open.
std::optional<double> timeOneMore(testing::MapWatch& watch, testing::XProbe& probe) {
    const auto shown = showNotice(watch, "任务部署完成！");
    if (!shown) return std::nullopt;
    if (!closeAndWaitUntilGone(probe, shown->client)) {
        std::fprintf(stderr, "open_notices_bench: a notice did not close\n");
        return std::nullopt;
    }
    std::this_thread::sleep_for(settling);
    return shown->untilMappedMs;
}

bool measure(testing::MapWatch& watch, testing::XProbe& probe, std::vector<Window>& open) {
    // The first notice of a process also sets up Pango's font map, and on a new display openbox is
    // slow over the first window it frames; that one is shown apart.
    const auto first = timeOneMore(watch, probe);
    if (!first) return false;
    std::printf("open notices: %u cores; first notice in the process mapped after %.1f ms (not counted)\n",
                std::thread::hardware_concurrency(), *first);
    std::printf("open notices: ms from Function::notice to its window mapped, %d runs each\n", runs);
    std::printf("open notices: %7s %8s %8s %8s\n", "open", "median", "best", "worst");
    for (const std::size_t count : openCounts) {
        while (open.size() < count) {
            const auto shown = showNotice(watch, "提醒 " + std::to_string(open.size() + 1));
            if (!shown) return false;
            open.push_back(shown->client);
        }
        std::this_thread::sleep_for(settling);
        const auto untilMapped = timeRuns(runs, [&] { return timeOneMore(watch, probe); });
        if (!untilMapped) return false;
        printTimesRow("open notices", count, *untilMapped);
    }
    return true;
}

int run() {
    setUpLikeTheProgram();
    testing::MapWatch watch;
    testing::XProbe probe;
    std::vector<Window> open;
    const bool measured = measure(watch, probe, open);
    for (const Window notice : open) probe.closeByWindowManager(notice);
    // A closed notice's countdown sees its window gone at its next second.
    if (!testing::waitUntil([] { return platform::liveTasks() == 0; }, 10s)) {
        std::fprintf(stderr, "open_notices_bench: notices still open at the end\n");
        return 1;
    }
    return measured ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("open_notices_bench", tixing::bench::run); }
