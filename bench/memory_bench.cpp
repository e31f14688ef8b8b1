// What a burst of notices leaves behind: runs the panel in this process as the program's main does,
// then 500 reminders falling due ten a second, then 60 confirmations in a row (their notices, one
// every quarter of a second), and prints the process's resident memory before, during and after
// each. Speech is off: what is measured is the notices' own.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "bench/in_process.h"
#include "platform/tasks.h"
#include "services/function.h"
#include "tests/support/waiting_reminders.h"
#include "tests/support/process_counts.h"
#include "tests/support/x_probe.h"
#include "ui/panel.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

constexpr int reminders = 500;
constexpr int remindersASecond = 10;
constexpr int confirmations = 60;
constexpr auto betweenConfirmations = 250ms;
constexpr auto settling = 2s;  // threads that have ended leave the process a moment later
constexpr auto burstDeadline = 150s;

double resident() { return testing::residentMebibytes().value_or(0); }

// Samples resident memory every half second until only the panel's task is left.
bool sampleUntilOnlyThePanelIsLeft(std::vector<double>& samples) {
    const auto deadline = std::chrono::steady_clock::now() + burstDeadline;
    while (platform::liveTasks() > 1) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        samples.push_back(resident());
        std::this_thread::sleep_for(500ms);
    }
    return true;
}

void printRow(const char* when, double mebibytes) {
    std::printf("memory: %-44s %7.1f MiB\n", when, mebibytes);
    std::fflush(stdout);
}

int run() {
    setUpLikeTheProgram();
    testing::XProbe probe;
    platform::startTask([] { servePanel(); });
    if (!probe.waitFor("the panel on screen", [&] {
            for (Window window : probe.windowsOf(::getpid())) {
                if (probe.viewable(window)) return true;
            }
            return false;
        })) {
        return 1;
    }
    std::this_thread::sleep_for(settling);
    std::printf("memory: %u cores; resident memory of the process\n", std::thread::hardware_concurrency());
    printRow("the idle panel", resident());

    char row[64];
    const std::time_t first = SystemClock::to_time_t(SystemClock::now()) + 5;
    for (int i = 0; i < reminders; ++i) {
        Function().openPlan("提醒 " + std::to_string(i + 1), testing::timeTextAt(first + i / remindersASecond));
    }
    std::this_thread::sleep_for(settling);
    std::snprintf(row, sizeof row, "%d reminders waiting", reminders);
    printRow(row, resident());
    std::this_thread::sleep_until(SystemClock::from_time_t(first));
    std::vector<double> during;
    if (!sampleUntilOnlyThePanelIsLeft(during)) {
        std::fprintf(stderr, "memory_bench: the reminders' notices did not all close\n");
        return 1;
    }
    std::snprintf(row, sizeof row, "during %d reminders (median)", reminders);
    printRow(row, median(during));
    std::snprintf(row, sizeof row, "during %d reminders (highest)", reminders);
    printRow(row, worst(during));
    std::this_thread::sleep_for(settling);
    std::snprintf(row, sizeof row, "after %d reminders, their notices closed", reminders);
    printRow(row, resident());

    for (int i = 0; i < confirmations; ++i) {
        Function().notice("任务部署完成！", 3);
        std::this_thread::sleep_for(betweenConfirmations);
    }
    std::vector<double> confirming;
    if (!sampleUntilOnlyThePanelIsLeft(confirming)) {
        std::fprintf(stderr, "memory_bench: the confirmations did not all close\n");
        return 1;
    }
    std::this_thread::sleep_for(settling);
    std::snprintf(row, sizeof row, "after %d confirmations, closed", confirmations);
    printRow(row, resident());
    return stopEveryTask("memory_bench") ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("memory_bench", tixing::bench::run); }
