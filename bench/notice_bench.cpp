// How quickly notices come up, in this process, seen from a connection of our own that hears every
// map on the root window:
// - from Function::notice being called to its window on screen, one notice at a time;
// - from the start of a reminder's target second to its notice on screen, for reminders set for
//   successive seconds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "bench/in_process.h"
#include "tests/support/map_watch.h"
#include "platform/tasks.h"
#include "services/function.h"
#include "tests/support/waiting_reminders.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;
using std::chrono::system_clock;

constexpr int runs = 20;
constexpr int noticeSeconds = 3;  // short, so that twenty of them do not pile up for long
constexpr int firstReminderAhead = 2;
constexpr auto mapDeadline = 5s;

std::optional<double> noticeToMapped(testing::MapWatch& watch) {
    const auto start = std::chrono::steady_clock::now();
    Function().notice("任务部署完成！", noticeSeconds);
    const auto mapped = watch.nextFirstMapOf(::getpid(), mapDeadline);
    if (!mapped) return std::nullopt;
    return Milliseconds(mapped->steadyArrival - start).count();
}

bool measureNotices(testing::MapWatch& watch) {
    // The first notice of a process also sets up Pango's font map, which the program's panel has
    // done long before any notice; and on a new display openbox is slow over the first window it
    // frames. So the first notice is shown apart.
    const auto first = noticeToMapped(watch);
    if (!first) return false;
    std::vector<double> untilMapped;
    for (int i = 0; i < runs; ++i) {
        const auto milliseconds = noticeToMapped(watch);
        if (!milliseconds) return false;
        untilMapped.push_back(*milliseconds);
    }
    std::printf("notice: first in the process mapped after %.1f ms\n", *first);
    std::printf("notice: mapped after %.1f ms (median of %d, worst %.1f ms)\n", median(untilMapped), runs,
                worst(untilMapped));
    std::fflush(stdout);
    return true;
}

bool measureReminders(testing::MapWatch& watch) {
    const std::time_t now = system_clock::to_time_t(system_clock::now());
    std::vector<std::time_t> targets;
    for (int i = 0; i < runs; ++i) {
        targets.push_back(now + firstReminderAhead + i);
        Function().openPlan("提醒 " + std::to_string(i + 1), testing::timeTextAt(targets.back()));
    }
    // One second apart and each shown well within its second, the notices come up in the order of
    // their seconds, so the k-th notice seen belongs to the k-th target.
    std::vector<double> afterSecondBegan;
    int outsideTheirSecond = 0;
    for (const std::time_t target : targets) {
        const auto due = system_clock::from_time_t(target);
        const auto mapped = watch.nextFirstMapOf(
            ::getpid(), std::chrono::duration_cast<std::chrono::milliseconds>(due - system_clock::now()) + mapDeadline);
        if (!mapped) {
            std::fprintf(stderr, "notice_bench: the reminder for %s did not come up\n",
                         testing::timeTextAt(target).c_str());
            return false;
        }
        const double late = Milliseconds(mapped->wallArrival - due).count();
        if (late < 0 || late >= 1000) ++outsideTheirSecond;
        afterSecondBegan.push_back(late);
    }
    std::printf("reminder: notice mapped %.1f ms after its second began (median of %d, worst %.1f ms)\n",
                median(afterSecondBegan), runs, worst(afterSecondBegan));
    if (outsideTheirSecond > 0) {
        std::printf("reminder: %d of %d notices mapped outside their target second\n", outsideTheirSecond, runs);
    }
    return true;
}

int run() {
    setUpLikeTheProgram();
    testing::MapWatch watch;
    const bool measured = measureNotices(watch) && measureReminders(watch);
    // Every notice closes by itself within its few seconds.
    platform::waitForAllTasks();
    return measured ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("notice_bench", tixing::bench::run); }
