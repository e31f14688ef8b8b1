// How soon a typed key shows in the panel's text field: without an input-method server, where the
// panel translates keys itself, and with fcitx5 connected, which gets every key and hands it back.
// Starts the program on the benchmark display, types 100 keys through XTest ("a" and BackSpace in
// turn, so that the field never fills), and times each from its press to the first change of the
// screen after which the field looks otherwise than before the key, heard through Damage.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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
#include "tests/support/process.h"
#include "tests/support/speech_off.h"
#include "tests/support/x_probe.h"

namespace tixing::bench {
namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int keys = 100;
constexpr auto shownDeadline = 2s;
// After the panel is up: the input method opens after the first frame, and its server takes a few
// round trips to give it a context. Keys before that would be translated by the panel itself.
constexpr auto settling = 1s;
constexpr auto betweenKeys = 30ms;
// The text field, from the panel's top-left, as Interface::drawInput lays it out.
constexpr int fieldX = 10, fieldY = 40, fieldWidth = 140, fieldHeight = 20;

// The field's pixels as they were before a key, and whether they are still so.
class FieldPixels {
public:
    bool changed(XImage& image) {
        std::vector<unsigned long> now;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) now.push_back(XGetPixel(&image, x, y));
        }
        if (remember_) {
            before_ = std::move(now);
            remember_ = false;
            return false;
        }
        return now != before_;
    }
    void rememberNext() { remember_ = true; }

private:
    std::vector<unsigned long> before_;
    bool remember_ = false;
};

std::optional<std::vector<double>> typeKeys(const char* name, const char* modifiers) {
    testing::ProcessOptions options;
    options.environment = {{"XMODIFIERS", modifiers}, {"TIXING_SPEECH", "off"}};
    testing::Process program({TIXING_PROGRAM}, options);
    testing::XProbe probe;
    std::vector<Window> windows;
    if (!testing::waitUntil([&] { return !(windows = probe.windowsOf(program.pid())).empty(); }, 10s)) {
        std::fprintf(stderr, "typing_bench: %s showed no panel\n", name);
        return std::nullopt;
    }
    const testing::Geometry panel = probe.geometry(windows.front());
    FieldPixels field;
    DrawnWatch watch({panel.x + fieldX, panel.y + fieldY, fieldWidth, fieldHeight},
                     [&field](XImage& image) { return field.changed(image); });
    std::this_thread::sleep_for(settling);
    probe.click(1, panel.x + fieldX + 60, panel.y + fieldY + 10);
    std::this_thread::sleep_for(settling);
    Display* display = probe.display();
    const KeyCode letter = XKeysymToKeycode(display, XK_a);
    const KeyCode backspace = XKeysymToKeycode(display, XK_BackSpace);
    std::vector<double> milliseconds;
    for (int i = 0; i < keys; ++i) {
        field.rememberNext();
        watch.drawnNow();
        watch.forgetEarlierChanges();
        const KeyCode key = i % 2 == 0 ? letter : backspace;
        const auto start = std::chrono::steady_clock::now();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        const auto shown = watch.waitUntilDrawn(shownDeadline);
        if (!shown) {
            std::fprintf(stderr, "typing_bench: %s did not show key %d\n", name, i + 1);
            return std::nullopt;
        }
        milliseconds.push_back(Milliseconds(*shown - start).count());
        std::this_thread::sleep_for(betweenKeys);
    }
    program.stop(SIGTERM, 2s);
    return milliseconds;
}

int run() {
    testing::keepSpeechOffTheNetwork();
    const std::optional<std::vector<double>> alone = typeKeys("the panel alone", "@im=none");
    if (!alone) return 1;
    const Fcitx fcitx;
    const std::optional<std::vector<double>> withFcitx = typeKeys("the panel with fcitx5", "@im=fcitx");
    if (!withFcitx) return 1;
    for (const auto& [name, times] : {std::pair{"without a server", *alone}, std::pair{"with fcitx5", *withFcitx}}) {
        std::printf("typing: a key to its text in the field, %-16s median %5.1f ms, worst %5.1f ms (%d keys)\n", name,
                    median(times), worst(times), keys);
    }
    return 0;
}

}  // namespace
}  // namespace tixing::bench

int main() { return tixing::bench::runBenchmark("typing_bench", tixing::bench::run); }
