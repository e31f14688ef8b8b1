// Three hundred reminders due in the same second, in this process: every notice needs an X
// connection of its own, and the X server lets 256 clients connect. Prints how many notices came,
// how many counted down from 9, how late the last one came after the second began, and whether
// another client could connect to the X server meanwhile, trying every 100 ms from the second
// before theirs until the last notice had gone.
// First: it brings GoogleTest's headers, which Xlib's macros (Bool, None) would break.
#include "tests/support/notice_watch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/in_process.h"
#include "platform/tasks.h"
#include "services/function.h"
#include "tests/support/waiting_reminders.h"
#include "tests/support/x_probe.h"
#include <X11/Xlib.h>

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

constexpr int reminders = 300;
constexpr int dueInSeconds = 3;
// Five rounds of ten seconds, should they come 64 at a time, with room to spare; the notices that
// never come are counted when it has passed.
constexpr auto allGoneDeadline = 120s;
constexpr auto connectEvery = 100ms;

// Another program starting: a connection to the X server, opened and closed again at once.
struct ConnectAttempts {
    std::atomic<int> tried = 0;
    std::atomic<int> refused = 0;
    std::atomic<double> longestRefusedSeconds = 0;

    void tryEvery(std::chrono::milliseconds period, const std::stop_token& stop) {
        std::optional<std::chrono::steady_clock::time_point> refusedSince;
        for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested(); next += period) {
            std::this_thread::sleep_until(next);
            ++tried;
            Display* display = XOpenDisplay(nullptr);
            const auto now = std::chrono::steady_clock::now();
            if (display) {
                XCloseDisplay(display);
                refusedSince.reset();
                continue;
            }
            ++refused;
            if (!refusedSince) refusedSince = now;
            const double refusedFor = std::chrono::duration<double>(now - *refusedSince).count();
            longestRefusedSeconds = std::max(longestRefusedSeconds.load(), refusedFor);
        }
    }
};

int run() {
    setUpLikeTheProgram();
    // The notice watch looks at windows that may have gone meanwhile: no error of the program's.
    platform::window::reportProtocolErrorsTo([](const std::string&) {});
    testing::NoticeWatch watch(::getpid());
    const std::time_t dueAt = SystemClock::to_time_t(SystemClock::now()) + dueInSeconds;
    const auto due = SystemClock::from_time_t(dueAt);
    for (int i = 0; i < reminders; ++i)
        Function().openPlan("提醒 " + std::to_string(i + 1), testing::timeTextAt(dueAt));

    ConnectAttempts attempts;
    std::this_thread::sleep_until(due - 1s);
    std::jthread connecting([&](std::stop_token stop) { attempts.tryEvery(connectEvery, stop); });
    const bool allGone = testing::waitUntil(
        [&] {
            const auto seen = watch.seen();
            return seen.size() >= static_cast<std::size_t>(reminders) &&
                   std::ranges::all_of(seen,
                                       [](const testing::SeenNotice& notice) { return notice.goneAt.has_value(); });
        },
        allGoneDeadline);
    connecting.request_stop();
    connecting.join();

    const auto seen = watch.seen();
    // Whole: its titles a second apart down to 0, though the window manager, framing dozens at
    // once, may have put it on screen after its first.
    const auto whole = std::ranges::count_if(
        seen, [](const testing::SeenNotice& notice) { return static_cast<bool>(testing::countedDown(notice, 10)); });
    double lastCame = 0;
    for (const testing::SeenNotice& notice : seen) {
        lastCame = std::max(lastCame, std::chrono::duration<double>(notice.cameAt - due).count());
    }
    std::printf("notice storm: %u cores; %d reminders due in one second\n", std::thread::hardware_concurrency(),
                reminders);
    std::printf("notice storm: %zu notices came (%ld counted down whole), %s; at most %zu on screen at once\n",
                seen.size(), static_cast<long>(whole), allGone ? "all gone again" : "not all came and went",
                testing::mostAtOnce(seen));
    std::printf("notice storm: the last came %.2f s after the second began\n", lastCame);
    std::printf(
        "notice storm: another client connecting every %lld ms: %d of %d refused (refused for %.1f s at most)\n",
        static_cast<long long>(connectEvery.count()), attempts.refused.load(), attempts.tried.load(),
        attempts.longestRefusedSeconds.load());
    std::fflush(stdout);
    return stopEveryTask("notice_storm_bench") && allGone ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("notice_storm_bench", tixing::bench::run); }
