#include "ui/panel.h"

#include "platform/window/root.h"
#include "ui/interface.h"
#include "ui/placement.h"

namespace tixing {

bool servePanel() {
    Interface panel(200, 100);
    auto corner = panelPosition({panel.realWinXMaxPos, panel.realWinYMaxPos}, {panel.winWidth, panel.winHight});
    panel.preConfig(corner.x, corner.y);
    // The name task bars and window switchers show for it; notices have their countdowns instead.
    panel.root->setTitle("提醒");
    panel.drawInput();
    panel.rightKey();
    panel.endConfig();
    return !panel.root->connection().lost();
}  // the panel leaves the screen here, at once

}  // namespace tixing
