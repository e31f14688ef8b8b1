// tixing: a desktop reminder. The input panel in the lower-right corner takes a time of day and a
// text; at that time the text is shown mid-screen for ten seconds and spoken.
#include "platform/speech/http_post.h"
#include "platform/tasks.h"
#include "platform/window/x_connection.h"
#include "ui/interface.h"
#include "ui/placement.h"

int main() {
    // Libraries that must be set up before the first thread starts.
    tixing::platform::window::initWindowSystem();
    tixing::platform::speech::initHttp();
    // GStreamer starts with the first announcement played, not here: its plugin registry would
    // delay the panel by ten milliseconds.
    {
        tixing::Interface panel(200, 100);
        auto corner =
            tixing::panelPosition({panel.realWinXMaxPos, panel.realWinYMaxPos}, {panel.winWidth, panel.winHight});
        panel.preConfig(corner.x, corner.y);
        panel.drawInput();
        panel.rightKey();
        panel.endConfig();
    }  // the panel leaves the screen here, at once
    // Reminders still waiting keep the program alive until they have been shown.
    tixing::platform::waitForAllTasks();
    return 0;
}
