// tixing: a desktop reminder. The input panel in the lower-right corner takes a time of day and a
// text; at that time the text is shown mid-screen for ten seconds and spoken.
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

void reportLostDisplay() { std::fputs("tixing: the connection to the X display was lost\n", stderr); }

// With no display, no reminder could be shown: those still waiting end now, with whatever is on
// screen or being spoken.
void endTasksWithoutDisplay() {
    tixing::platform::requestStop();
    tixing::platform::waitForAllTasks();
}

// The panel's thread is caught in Xlib for good (platform/window/x11/x_connection.h): the program ends
// from there as it would from main, with every task ended and its audio file removed. No task
// waits for the panel's thread. Then at once, without static destructors: the window's own threads
// still run, and would meet them.
[[noreturn]] void endStuckOnLostDisplay() {
    reportLostDisplay();
    endTasksWithoutDisplay();
    std::_Exit(1);
}

}  // namespace

int main() {
    // Libraries that must be set up before the first thread starts.
    tixing::platform::window::initWindowSystem();
    tixing::platform::window::whenStuckOnLostConnection(endStuckOnLostDisplay);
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
        if (!instance->servePanels()) {
            reportLostDisplay();
            status = 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tixing: %s\n", error.what());
        status = 1;
    }
    if (status != 0) {
        endTasksWithoutDisplay();
        return status;
    }
    // Reminders still waiting keep the program alive until they have been shown.
    tixing::platform::waitForAllTasks();
    return status;
}
