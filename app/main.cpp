// tixing: a desktop reminder. The input panel in the lower-right corner takes a time of day and a
// text; at that time the text is shown mid-screen for ten seconds and spoken.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/single_instance.h"
#include "platform/audio/private_audio_file.h"
#include "platform/stop_on_signals.h"
#include "platform/tasks.h"
#include "platform/window/text/text.h"
#include "platform/window/x11/x_connection.h"
#include "ui/panel.h"

namespace {

// With the X server gone no reminder can be shown: the program ends, with every task, and then with
// status 1. Set on whichever thread found the server gone.
std::atomic<bool> displayGone{false};

void endWithoutDisplay() {
    if (displayGone.exchange(true)) return;
    std::fputs("tixing: the X display has gone away\n", stderr);
    tixing::platform::requestStop();
}

}  // namespace

int main() {
    // Libraries that must be set up before the first thread starts.
    tixing::platform::window::initWindowSystem();
    tixing::platform::window::whenServerGone(endWithoutDisplay);
    // The first thread: every later one inherits its signal mask. A forced exit leaves no audio
    // file behind.
    tixing::platform::stopOnTerminationSignals(tixing::platform::audio::removeEveryAudioFile);
    std::unique_ptr<tixing::SingleInstance> instance;
    try {
        instance = tixing::SingleInstance::claim();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tixing: %s\n", error.what());
        return 1;
    }
    // Another tixing of this user runs on this display, and shows its panel instead.
    if (!instance) return 0;
    // Overlaps the panel's first round trips to the X server.
    tixing::platform::window::startLoadingFonts();
    // libcurl, GStreamer and espeak-ng are loaded, and set up, with the first announcement, not
    // here: the panel does not wait for them (platform/voice).
    int status = 0;
    try {
        // A panel's connection cut alone (as xkill does) is as "退出": the reminders still waiting
        // are shown all the same, and another start may open a new panel.
        instance->servePanels();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tixing: %s\n", error.what());
        status = 1;
        tixing::platform::requestStop();
    }
    // Reminders still waiting keep the program alive until they have been shown.
    tixing::platform::waitForAllTasks();
    return displayGone ? 1 : status;
}
