// How much a waiting reminder costs: starts 100 and then 1 000 reminders that do not fall due
// during the run, lets them wait, and prints the process's CPU time (as a share of one core) and
// resident memory while they do.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "bench/figures.h"
#include "platform/tasks.h"
#include "services/function.h"

namespace tixing {
namespace {

using namespace std::chrono_literals;

constexpr auto settling = 1s;  // thread start-up is not what is measured
constexpr auto measured = 5s;

std::chrono::duration<double> processCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

// Twelve hours from now: far enough that no reminder falls due while the benchmark runs.
std::string timeTextHalfADayAhead() {
    const std::time_t later = std::time(nullptr) + 12 * 60 * 60;
    std::tm local{};
    localtime_r(&later, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void startReminders(std::size_t count) {
    const Function function;
    const std::string time = timeTextHalfADayAhead();
    for (std::size_t i = 0; i < count; ++i) function.openPlan("reminder " + std::to_string(i), time);
}

void measureWaiting(std::size_t total) {
    std::this_thread::sleep_for(settling);
    const auto cpuBefore = processCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(measured);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const auto cpu = processCpuTime() - cpuBefore;
    const double polls = double(total) * wall.count() * 10;
    std::printf("reminders: %zu waiting: %.2f %% of one core, %.1f MiB resident, %.2f us of CPU per poll\n",
                total, 100 * cpu / wall, bench::residentMebibytes().value_or(0), cpu.count() / polls * 1e6);
    std::fflush(stdout);
}

}  // namespace
}  // namespace tixing

int main() {
    std::printf("reminders: %u cores\n", std::thread::hardware_concurrency());
    std::printf("reminders: 0 waiting: %.1f MiB resident\n", tixing::bench::residentMebibytes().value_or(0));
    tixing::startReminders(100);
    tixing::measureWaiting(100);
    tixing::startReminders(900);
    tixing::measureWaiting(1000);
    // The reminders would wait half a day and cannot be cancelled; returning ends their threads.
    return 0;
}
