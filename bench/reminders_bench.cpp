// What waiting reminders cost: starts reminders that do not fall due during the run, 1, 10, 100 and
// then 1 000 of them, and at each count prints the process's CPU time as a share of one core (over
// several windows of a few seconds), its resident memory, and what each reminder adds to both.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "tests/support/process_counts.h"
#include "platform/tasks.h"
#include "tests/support/waiting_reminders.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t counts[] = {1, 10, 100, 1000};
constexpr auto settling = 1s;  // thread start-up is not what is measured
constexpr int windows = 3;
constexpr auto window = 4s;
constexpr double pollsPerSecond = 10;  // each reminder looks at the clock every tenth of a second

std::chrono::duration<double> processCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

struct Waiting {
    std::vector<double> coreShares;  // 0.01 is 1 % of one core
    double residentMiB = 0;
};

Waiting measureWaiting() {
    std::this_thread::sleep_for(settling);
    Waiting waiting;
    for (int i = 0; i < windows; ++i) {
        const auto cpuBefore = processCpuTime();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        waiting.coreShares.push_back((processCpuTime() - cpuBefore) / wall);
    }
    waiting.residentMiB = testing::residentMebibytes().value_or(0);
    return waiting;
}

void printRow(std::size_t count, const Waiting& waiting, const Waiting& idle) {
    const auto& shares = waiting.coreShares;
    char range[32];
    std::snprintf(range, sizeof range, "%.2f..%.2f", 100 * best(shares), 100 * worst(shares));
    std::printf("reminders: %7zu %8.2f %13s %9.1f", count, 100 * median(shares), range, waiting.residentMiB);
    if (count > 0) {
        const double kibEach = (waiting.residentMiB - idle.residentMiB) * 1024 / double(count);
        const double pollSeconds = (median(shares) - median(idle.coreShares)) / (double(count) * pollsPerSecond);
        std::printf(" %9.1f %9.2f", kibEach, pollSeconds * 1e6);
    }
    std::printf("\n");
    std::fflush(stdout);
}

int run() {
    std::printf(
        "reminders: %u cores; %% of one core over %d windows of %lld s (median, range); resident MiB; what each "
        "reminder adds above idle\n",
        std::thread::hardware_concurrency(), windows, static_cast<long long>(std::chrono::seconds(window).count()));
    std::printf("reminders: %7s %8s %13s %9s %9s %9s\n", "waiting", "% core", "range", "MiB", "KiB each", "us a poll");
    const Waiting idle = measureWaiting();
    printRow(0, idle, idle);
    std::size_t started = 0;
    for (const std::size_t count : counts) {
        testing::startWaitingReminders(count - started);
        started = count;
        printRow(count, measureWaiting(), idle);
    }
    // Each sees the stop at its next poll.
    platform::requestStop();
    platform::waitForAllTasks();
    return 0;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("reminders_bench", tixing::bench::run); }
