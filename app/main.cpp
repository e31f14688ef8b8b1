// tixing: a desktop reminder. The input panel in the lower-right corner takes a time of day and a
// text; at that time the text is shown mid-screen for ten seconds and spoken.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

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
    // Overlaps the panel's first round trips to the X server. Unless the panel can be drawn without
    // them: then they start once it has been, since loading them alongside slows that down by a
    // quarter on two cores. The panel's loop starts them at the latest.
    if (!tixing::panelGlyphsKept()) tixing::platform::window::startLoadingFonts();
    // libcurl, GStreamer and espeak-ng are loaded, and set up, with the first announcement, not
    // here: the panel does not wait for them (platform/voice).
    int status = 0;
    try {
        // Ends with "退出", a stop, or the panel's connection lost: cut alone (as xkill does), the
        // panel is gone as after "退出", and the reminders still waiting are shown all the same.
        tixing::servePanel();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tixing: %s\n", error.what());
        status = 1;
        tixing::platform::requestStop();
    }
    // Reminders still waiting keep the program alive until they have been shown.
    tixing::platform::waitForAllTasks();
    return displayGone ? 1 : status;
}
