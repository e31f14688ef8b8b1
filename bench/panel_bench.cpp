// How quickly the panel answers: builds the panel in this process as the program's main does and
// times a click on the panel's button (through XTest) to its notice mapped, seen from a connection
// of our own that hears every map on the root window. First right after a paste of 1 MiB into the
// text field, then while 0, 10, 100, 1 000 and 2 000 reminders wait that do not fall due during the
// run.
#include <X11/extensions/XTest.h>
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
#include "tests/support/waiting_reminders.h"
#include "platform/tasks.h"
#include "tests/support/process_counts.h"
#include "tests/support/selection_owner.h"
#include "tests/support/x_probe.h"
#include "ui/panel.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::size_t waitingCounts[] = {0, 10, 100, 1000, 2000};
constexpr int runs = 20;
constexpr auto mapDeadline = 5s;
constexpr auto settling = 1s;  // the reminders' threads starting up are not what is measured
// The reminders all wake together just after each tenth of a second; an odd pause between clicks
// lets the clicks fall at every point between two of those wake-ups.
constexpr auto betweenClicks = 130ms;

// Points on the panel, from its top-left, as Interface::drawInput lays it out.
constexpr int buttonX = 100, buttonY = 81;
constexpr int timeFieldX = 70, timeFieldY = 20;
constexpr int textFieldX = 70, textFieldY = 50;
constexpr int pastes = 10;

void startPanelLikeTheProgram() {
    platform::startTask([] { servePanel(); });
}

// With the time field empty, a click brings a notice ("时间格式错误！", by the same way as the
// confirmation) and starts no reminder, so the number waiting stays the one measured.
void emptyTheTimeField(testing::XProbe& probe, const testing::Geometry& panel) {
    probe.click(1, panel.x + timeFieldX, panel.y + timeFieldY);
    probe.key("a", "Control_L");
    probe.key("BackSpace");
}

std::optional<double> clickToNotice(testing::MapWatch& watch, testing::XProbe& probe, const testing::Geometry& panel) {
    probe.movePointer(panel.x + buttonX, panel.y + buttonY);
    // Press and release go out together; XProbe::release would wait for the click to be delivered,
    // and the watch stamps the map only when it reads it.
    const auto start = std::chrono::steady_clock::now();
    XTestFakeButtonEvent(probe.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(probe.display(), 1, False, CurrentTime);
    XFlush(probe.display());
    const auto mapped = watch.nextFirstMapOf(::getpid(), mapDeadline);
    if (!mapped) {
        std::fprintf(stderr, "panel_bench: no notice came up\n");
        return std::nullopt;
    }
    if (!closeAndWaitUntilGone(probe, mapped->client)) {
        std::fprintf(stderr, "panel_bench: a notice did not close\n");
        return std::nullopt;
    }
    std::this_thread::sleep_for(betweenClicks);
    return Milliseconds(mapped->steadyArrival - start).count();
}

// A mebibyte of Chinese and ASCII, as a careless paste from a log or a document brings it.
std::string mebibyteOfText() {
    std::string text;
    while (text.size() < (1u << 20)) text += "提醒事项 long ";
    return text;
}

// Another program offers the text as the clipboard, the text field pastes it over what it holds, and
// the button is clicked as soon as the text has been handed over, while the panel still has it to take in.
std::optional<double> pasteThenClick(testing::MapWatch& watch, testing::XProbe& probe, const testing::Geometry& panel,
                                     const std::string& text, const testing::Answering& answering) {
    testing::SelectionOwner clipboard("CLIPBOARD", text, answering);
    probe.click(1, panel.x + textFieldX, panel.y + textFieldY);
    probe.key("a", "Control_L");
    probe.key("v", "Control_L");
    if (!testing::waitUntil([&] { return clipboard.handedOver() > 0; })) {
        std::fprintf(stderr, "panel_bench: the paste was never asked for\n");
        return std::nullopt;
    }
    return clickToNotice(watch, probe, panel);
}

bool measurePaste(testing::MapWatch& watch, testing::XProbe& probe, const testing::Geometry& panel) {
    const std::string text = mebibyteOfText();
    const auto before = testing::residentMebibytes();
    std::printf(
        "panel: ms from a click right after a 1 MiB paste to its notice mapped, %d pastes, in one property\n"
        "panel: (chunk 0) or in INCR chunks of that many bytes (handed over once the transfer has ended)\n",
        pastes);
    std::printf("panel: %7s %8s %8s %8s\n", "chunk", "median", "best", "worst");
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{4096}, std::size_t{1} << 16}) {
        const testing::Answering answering{testing::Answering::utf8, chunk};
        const auto untilMapped = timeRuns(pastes, [&] { return pasteThenClick(watch, probe, panel, text, answering); });
        if (!untilMapped) return false;
        printTimesRow("panel", chunk, *untilMapped);
    }
    if (const auto after = testing::residentMebibytes(); before && after) {
        std::printf("panel: resident memory %.1f MiB before the pastes, %.1f MiB after\n", *before, *after);
    }
    return true;
}

bool measure(testing::MapWatch& watch, testing::XProbe& probe, const testing::Geometry& panel) {
    // The first notice of a process loads the notice's font; that one is shown apart.
    const auto first = clickToNotice(watch, probe, panel);
    if (!first) return false;
    std::printf("panel: %u cores; first notice mapped %.1f ms after the click (not counted)\n",
                std::thread::hardware_concurrency(), *first);
    if (!measurePaste(watch, probe, panel)) return false;
    std::printf("panel: ms from a click on the button to its notice mapped, %d clicks each\n", runs);
    std::printf("panel: %7s %8s %8s %8s\n", "waiting", "median", "best", "worst");
    std::size_t started = 0;
    for (const std::size_t count : waitingCounts) {
        testing::startWaitingReminders(count - started);
        started = count;
        std::this_thread::sleep_for(settling);
        const auto untilMapped = timeRuns(runs, [&] { return clickToNotice(watch, probe, panel); });
        if (!untilMapped) return false;
        printTimesRow("panel", count, *untilMapped);
    }
    return true;
}

int run() {
    setUpLikeTheProgram();
    testing::MapWatch watch;
    testing::XProbe probe;
    startPanelLikeTheProgram();
    const auto panel = watch.nextFirstMapOf(::getpid(), 10s);
    if (!panel) throw std::runtime_error("the panel did not come up");
    const testing::Geometry where = probe.geometry(panel->client);
    emptyTheTimeField(probe, where);
    const bool measured = measure(watch, probe, where);
    probe.closeByWindowManager(panel->client);
    const bool stopped = stopEveryTask("panel_bench");
    return measured && stopped ? 0 : 1;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("panel_bench", tixing::bench::run); }
