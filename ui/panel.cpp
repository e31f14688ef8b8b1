#include "ui/panel.h"

#include "platform/window/root.h"
#include "ui/interface.h"

namespace tixing {

bool servePanel() {
    Interface panel(200, 100);
    auto [x, y] = panel.getCornerPos();
    panel.preConfig(x, y);
    panel.drawInput();
    panel.rightKey();
    panel.endConfig();
    return !panel.root->connection().lost();
}  // the panel leaves the screen here, at once

}  // namespace tixing
