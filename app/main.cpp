// tixing: a desktop reminder. The input panel in the lower-right corner takes a time of day and a
// text; at that time the text is shown mid-screen for ten seconds and spoken.
#include "platform/tasks.h"
#include "platform/window/x_connection.h"
#include "ui/interface.h"
#include "ui/placement.h"

int main() {
    tixing::platform::window::initWindowSystem();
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
