#include <gtest/gtest.h>

#include "platform/window/popup_menu.h"

#include <algorithm>
#include <atomic>

#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"

namespace tixing::testing {
namespace {

using namespace platform::window;

// A window whose right button posts a one-item menu, as the input panel's does.
class WindowWithMenu {
public:
    WindowWithMenu()
        : window_([this](Root& root) {
              root.setBorderless(true);
              root.setFixedGeometry({700, 500, 200, 100});
              menu_ = std::make_unique<PopupMenu>(root, Font{"微软雅黑", 10});
              menu_->addItem("退出", [this] { ++chosen; });
              root.onRightPress([this](const PointerEvent& event) { menu_->post(event.screen); });
          }) {}
    ~WindowWithMenu() {
        window_.dispatcher().call([this] { menu_.reset(); });
    }

    WindowOnThread& window() { return window_; }
    std::atomic<int> chosen = 0;

private:
    std::unique_ptr<PopupMenu> menu_;
    WindowOnThread window_;
};

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(probe.waitFor("panel.window().xWindow() on screen", [&] { return probe.viewable(panel.window().xWindow()); }));
    }

    // Posts the menu with a right click and returns its window's geometry.
    Geometry postAt(int x, int y) {
        // The window manager keeps override-redirect windows of its own; the menu is the new one.
        auto before = probe.overrideRedirectWindows();
        probe.click(3, x, y);
        menuWindow = None;
        EXPECT_TRUE(waitUntil([&] {
            for (Window window : probe.overrideRedirectWindows()) {
                if (std::find(before.begin(), before.end(), window) == before.end()) menuWindow = window;
            }
            return menuWindow != None;
        }));
        // Mapped is not yet up: until the menu holds the pointer, a click would go past it.
        EXPECT_TRUE(probe.waitFor("the menu to hold the pointer", [&] { return probe.pointerHeldByAnother(); }, 5s, 5ms));
        return menuWindow == None ? Geometry{} : probe.geometry(menuWindow);
    }

    bool menuGone() {
        return probe.waitFor("menuWindow to leave the screen", [&] { return !probe.viewable(menuWindow); });
    }

    Window menuWindow = None;

    XProbe probe;
    WindowWithMenu panel;
};

TEST_F(PopupMenuTest, PostsAtThePointerAndRunsTheChosenItem) {
    Geometry menu = postAt(750, 520);
    EXPECT_EQ(menu.x, 750);
    EXPECT_EQ(menu.y, 520);
    EXPECT_GT(menu.width, 20);
    EXPECT_GT(menu.height, 10);
    probe.click(1, menu.x + menu.width / 2, menu.y + menu.height / 2);
    ASSERT_TRUE(menuGone());
    // The menu goes down in the same handler that runs the item; one more round on the window's
    // thread lets that handler finish. Releasing the opening right click must not have chosen too.
    ASSERT_TRUE(panel.window().dispatcher().call([] {}));
    EXPECT_EQ(panel.chosen.load(), 1);
}

TEST_F(PopupMenuTest, AClickOutsideOrEscapeOnlyTakesItDown) {
    postAt(760, 530);
    probe.click(1, 100, 100);
    EXPECT_TRUE(menuGone());

    postAt(760, 530);
    probe.click(1, 705, 505);  // on the window that owns the menu
    EXPECT_TRUE(menuGone());

    postAt(760, 530);
    probe.key("Escape");
    EXPECT_TRUE(menuGone());
    ASSERT_TRUE(panel.window().dispatcher().call([] {}));
    EXPECT_EQ(panel.chosen.load(), 0);
}

}  // namespace
}  // namespace tixing::testing
