// How quickly the panel comes up and how much memory it holds while idle, with and without fcitx5
// connected, beside a Tk panel of the same controls as a yardstick, in the same run. Starts each program several times
// on the benchmark display, in turns, and from a connection of its own watches the panel's corner of the screen until
// every control is painted there: the moment a person sees the panel. A second later it reads the
// program's resident and proportional memory, while it sits idle.
#include <signal.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/drawn_watch.h"
#include "bench/fcitx.h"
#include "bench/figures.h"
#include "bench/panel_pixels.h"
#include "tests/support/process.h"
#include "tests/support/process_counts.h"
#include "tests/support/speech_off.h"
#include "tests/support/temporary_directory.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int runsEach = 10;
constexpr auto drawnDeadline = 10s;
constexpr auto idleBeforeMeasuring = 1s;
constexpr auto stopDeadline = 2s;

using Environment = decltype(testing::ProcessOptions::environment);

// Options for one start of a program, its environment ours with the given variables set over it.
// Spawned, so that the time from its stamp to exec is the spawn's alone; what it prints is kept, to
// be shown if it draws no panel.
testing::ProcessOptions startOptions(Environment environment) {
    testing::ProcessOptions options;
    options.environment = std::move(environment);
    options.spawn = true;
    return options;
}

struct Run {
    double untilDrawnMs = 0;
    std::optional<double> residentMiB;
    std::optional<double> proportionalMiB;
};

struct Subject {
    const char* name;
    std::vector<std::string> command;
    Environment environment;
    std::vector<Run> runs;
};

std::optional<Run> startOnce(DrawnWatch& watch, const Subject& subject) {
    if (!watch.waitUntilCleared(drawnDeadline)) throw std::runtime_error("the last run's panel is still there");
    watch.forgetEarlierChanges();
    testing::Process program(subject.command, startOptions(subject.environment));
    const auto drawn = watch.waitUntilDrawn(drawnDeadline);
    if (!drawn) {
        std::fprintf(stderr, "startup_bench: %s drew no panel within %lld s; it printed:\n%s\n", subject.name,
                     static_cast<long long>(std::chrono::seconds(drawnDeadline).count()), program.output().c_str());
        return std::nullopt;
    }
    Run result{Milliseconds(*drawn - program.startedAt()).count(), std::nullopt, std::nullopt};
    std::this_thread::sleep_until(*drawn + idleBeforeMeasuring);
    result.residentMiB = testing::residentMebibytes(std::to_string(program.pid()));
    result.proportionalMiB = testing::proportionalMebibytes(std::to_string(program.pid()));
    program.stop(SIGTERM, stopDeadline);
    return result;
}

std::vector<double> figures(const std::vector<Run>& runs, std::optional<double> Run::*figure) {
    std::vector<double> values;
    for (const Run& run : runs) {
        if (run.*figure) values.push_back(*(run.*figure));
    }
    return values;
}

std::vector<double> times(const std::vector<Run>& runs) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(run.untilDrawnMs);
    return values;
}

int run() {
    // Speech is never started by an idle panel, but should anything try, it fails at once on loopback.
    testing::keepSpeechOffTheNetwork();
    // Where both panels sit: the lower-right corner, 40 pixels above the screen's bottom edge.
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the X display");
    const ScreenArea corner{DisplayWidth(display, DefaultScreen(display)) - 200,
                            DisplayHeight(display, DefaultScreen(display)) - 140, 200, 100};
    XCloseDisplay(display);
    DrawnWatch watch(corner, [](XImage& image) { return PanelPixels{image}.drawn(); });

    // With no input method named, Xlib would connect to whichever server runs; the plain rows name
    // Xlib's own method, as on a desktop without a server.
    const Fcitx fcitx;
    std::vector<Subject> subjects{{"tixing", {TIXING_PROGRAM}, {{"XMODIFIERS", "@im=none"}}, {}},
                                  {"+fcitx", {TIXING_PROGRAM}, {{"XMODIFIERS", "@im=fcitx"}}, {}},
                                  {"Tk", {"wish", TIXING_TK_PANEL}, {{"XMODIFIERS", "@im=none"}}, {}}};
    // openbox takes a second or more over the first window it frames on a new display, and the first
    // start of each program reads its files from disk: those runs are kept out of the figures.
    for (const Subject& subject : subjects) {
        if (!startOnce(watch, subject)) return 1;
    }
    // In turns, so that both see the machine in the same state.
    for (int i = 0; i < runsEach; ++i) {
        for (Subject& subject : subjects) {
            const auto measured = startOnce(watch, subject);
            if (!measured) return 1;
            subject.runs.push_back(*measured);
        }
    }
    for (const Subject& subject : subjects) {
        const std::vector<double> untilDrawn = times(subject.runs);
        std::printf(
            "startup: %-6s panel drawn after %6.1f ms (median of %d, best %.1f, worst %.1f); idle resident "
            "%.1f MiB, Pss %.1f MiB\n",
            subject.name, median(untilDrawn), runsEach, best(untilDrawn), worst(untilDrawn),
            median(figures(subject.runs, &Run::residentMiB)), median(figures(subject.runs, &Run::proportionalMiB)));
    }
    const double ours = median(times(subjects[0].runs));
    std::printf("startup: with fcitx5 connected the panel is drawn %+.1f ms from the time without (medians)\n",
                median(times(subjects[1].runs)) - ours);
    const double tk = median(times(subjects[2].runs));
    std::printf("startup: tixing draws its panel %.1f times as fast as Tk, in %.0f %% of Tk's resident memory\n",
                tk / ours,
                100 * median(figures(subjects[0].runs, &Run::residentMiB)) /
                    median(figures(subjects[2].runs, &Run::residentMiB)));
    return 0;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("startup_bench", tixing::bench::run); }
