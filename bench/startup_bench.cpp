// How quickly the program comes up and how much memory its idle panel holds: starts build/tixing
// several times on the benchmark display and, from a connection of its own, takes the MapNotify
// that the root window reports for the panel's frame (the moment the panel is on screen), then reads
// the program's resident memory a second later, while it sits idle.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "tests/support/process_counts.h"
#include "tests/support/map_watch.h"
#include "tests/support/process.h"
#include "tests/support/speech_off.h"

extern char** environ;

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int runs = 10;
constexpr auto mapDeadline = 10s;
constexpr auto idleBeforeMeasuring = 1s;

// build/tixing for one run, ended at the run's end; its start is taken just before the fork that
// execs it, so the figure holds a fork of this small process more than an exec alone would.
class Program {
public:
    Program() : start_(std::chrono::steady_clock::now()), process_({TIXING_PROGRAM}) {}
    ~Program() { process_.stop(SIGTERM, 2s); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return process_.pid(); }
    std::chrono::steady_clock::time_point start() const { return start_; }

private:
    std::chrono::steady_clock::time_point start_;
    testing::Process process_;
};

// Windows the benchmark asks about may be gone by the time it asks; that is no error.
int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

struct Run {
    double untilMappedMs = 0;
    std::optional<double> residentMiB;
};

std::optional<Run> startOnce(testing::MapWatch& watch) {
    Program program;
    const auto mapped = watch.nextFirstMapOf(program.pid(), mapDeadline);
    if (!mapped) {
        std::fprintf(stderr, "startup_bench: the panel did not come up within %lld s\n",
                     static_cast<long long>(std::chrono::seconds(mapDeadline).count()));
        return std::nullopt;
    }
    Run result{Milliseconds(mapped->steadyArrival - program.start()).count(), std::nullopt};
    std::this_thread::sleep_until(mapped->steadyArrival + idleBeforeMeasuring);
    result.residentMiB = testing::residentMebibytes(std::to_string(program.pid()));
    return result;
}

int run() {
    // Speech is never started by an idle panel, but should anything try, it fails at once on loopback.
    testing::keepSpeechOffTheNetwork();
    XSetErrorHandler(ignoreVanishedWindows);
    testing::MapWatch watch;
    // openbox takes a second or more over the first window it frames on a new display, whoever's it
    // is (xmessage's too); that run is shown apart and kept out of the figures.
    const auto first = startOnce(watch);
    if (!first) return 1;
    std::vector<double> untilMapped;
    std::vector<double> resident;
    for (int i = 0; i < runs; ++i) {
        const auto measured = startOnce(watch);
        if (!measured) return 1;
        untilMapped.push_back(measured->untilMappedMs);
        if (measured->residentMiB) resident.push_back(*measured->residentMiB);
    }
    std::printf("startup: first start on this display: panel mapped after %.1f ms (not counted)\n",
                first->untilMappedMs);
    std::printf("startup: panel mapped after %.1f ms (median of %d, worst %.1f ms)\n", median(untilMapped), runs,
                worst(untilMapped));
    std::printf("startup: idle panel resident %.1f MiB (median of %zu)\n", median(resident), resident.size());
    return 0;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("startup_bench", tixing::bench::run); }
