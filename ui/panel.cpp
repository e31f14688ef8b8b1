#include "ui/panel.h"

#include "platform/window/root.h"
#include "ui/interface.h"

namespace tixing {

void servePanel(const std::function<void(BringPanelToFront)>& shown) {
    Interface panel(200, 100);
    auto [x, y] = panel.getCornerPos();
    panel.preConfig(x, y);
    // The name task bars and window switchers show for it; notices have their countdowns instead.
    panel.root->setTitle("提醒");
    panel.drawInput();
    panel.rightKey();
    if (shown) {
        // Reaches the window only through its dispatcher, which runs nothing once the panel has gone.
        shown([window = panel.root->dispatcher(), root = panel.root.get()](unsigned long requestedAt,
                                                                            const std::function<void()>& brought) {
            return window->call([&] {
                root->bringToFront(requestedAt);
                brought();
            });
        });
    }
    panel.endConfig();
}  // the panel leaves the screen here, at once

}  // namespace tixing
