#include "ui/panel.h"

#include "platform/window/root.h"
#include "ui/interface.h"

namespace tixing {

bool servePanel() {
    Interface panel(200, 100);
    auto [x, y] = panel.getCornerPos();
    panel.preConfig(x, y);
    // The name task bars and window switchers show for it; notices have their countdowns instead.
    panel.root->setTitle("提醒");
    panel.drawInput();
    panel.rightKey();
    panel.endConfig();
    return !panel.root->connection().lost();
}  // the panel leaves the screen here, at once

}  // namespace tixing
