#include <gtest/gtest.h>

#include "platform/window/popup_menu.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"

namespace tixing::testing {
namespace {

using namespace platform::window;

// A window whose right button posts a menu, by default of one item as the input panel's is when
// nothing waits.
class WindowWithMenu {
public:
    using Fill = std::function<void(PopupMenu&, std::atomic<int>& chosen)>;

    explicit WindowWithMenu(
        Fill fill = [](PopupMenu& menu, std::atomic<int>& chosen) { menu.addItem("退出", [&] { ++chosen; }); },
        int maxItemEms = 0)
        : window_([this, fill, maxItemEms](Root& root) {
              root.setBorderless(true);
              root.setFixedGeometry({700, 500, 200, 100});
              menu_ = std::make_unique<PopupMenu>(root, Font{"微软雅黑", 10}, maxItemEms);
              fill(*menu_, chosen);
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

class MenuTest : public ::testing::Test {
protected:
    MenuTest() = default;
    MenuTest(WindowWithMenu::Fill fill, int maxItemEms) : panel(std::move(fill), maxItemEms) {}

    void SetUp() override {
        ASSERT_TRUE(probe.waitFor("panel.window().xWindow() on screen",
                                  [&] { return probe.viewable(panel.window().xWindow()); }));
    }

    // Posts the menu with a right click and returns its window's geometry.
    Geometry postAt(int x, int y) {
        // The window manager keeps override-redirect windows of its own; the menu is the new one.
        auto before = probe.overrideRedirectWindows();
        probe.click(3, x, y);
        menuWindow = None;
        EXPECT_TRUE(probe.waitFor("the menu to come up", [&] {
            for (Window window : probe.overrideRedirectWindows()) {
                if (std::find(before.begin(), before.end(), window) == before.end()) menuWindow = window;
            }
            return menuWindow != None;
        }));
        // Mapped is not yet up: until the menu holds the pointer, a click would go past it.
        EXPECT_TRUE(probe.waitFor(
            "the menu to hold the pointer", [&] { return probe.pointerHeldByAnother(); }, 5s, 5ms));
        return menuWindow == None ? Geometry{} : probe.geometry(menuWindow);
    }

    bool menuGone() {
        return probe.waitFor("menuWindow to leave the screen", [&] { return !probe.viewable(menuWindow); });
    }

    int chosen() {
        // The menu goes down in the same handler that runs the item; one more round on the window's
        // thread lets that handler finish.
        EXPECT_TRUE(panel.window().dispatcher().call([] {}));
        return panel.chosen.load();
    }

    Window menuWindow = None;

    XProbe probe;
    WindowWithMenu panel;
};

using PopupMenuTest = MenuTest;

TEST_F(PopupMenuTest, PostsAtThePointerAndRunsTheChosenItem) {
    Geometry menu = postAt(750, 520);
    EXPECT_EQ(menu.x, 750);
    EXPECT_EQ(menu.y, 520);
    EXPECT_GT(menu.width, 20);
    EXPECT_GT(menu.height, 10);
    probe.click(1, menu.x + menu.width / 2, menu.y + menu.height / 2);
    ASSERT_TRUE(menuGone());
    // Releasing the opening right click must not have chosen too.
    EXPECT_EQ(chosen(), 1);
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
    EXPECT_EQ(chosen(), 0);
}

constexpr int itemsAboveTheSeparator = 150;
constexpr int maxItemEms = 40;
constexpr double emPixels = 10 * 96 / 72.0;  // 10 points at the test display's 96 dpi

// More items than the screen is tall, one of them far longer than an item may be, and further down
// than the screen shows at first: each item adds its number to what has been chosen, the one below
// the separator 1 000.
class LongMenuTest : public MenuTest {
protected:
    LongMenuTest()
        : MenuTest(
              [](PopupMenu& menu, std::atomic<int>& chosen) {
                  for (int i = 0; i < itemsAboveTheSeparator; ++i) {
                      std::string text = "取消 10:00:00 提醒 " + std::to_string(i);
                      if (i == itemsAboveTheSeparator - 10) text += std::string(300, 'w');
                      menu.addItem(text, [&chosen, i] { chosen += i; });
                  }
                  menu.addSeparator();
                  menu.addItem("退出", [&chosen] { chosen += 1000; });
              },
              maxItemEms) {}

    // One step of the wheel, its release sent without waiting for the pointer to be free: the
    // menu holds it.
    void wheel(unsigned button) {
        XTestFakeButtonEvent(probe.display(), button, True, CurrentTime);
        XTestFakeButtonEvent(probe.display(), button, False, CurrentTime);
        probe.sync();
    }
};

TEST_F(LongMenuTest, ALongItemIsCutToTheWidthAndATallMenuFitsOnTheScreenAndScrollsToItsLastItem) {
    Geometry menu = postAt(750, 520);
    const int widest = static_cast<int>(maxItemEms * emPixels);
    // Inside a border of a pixel on either side.
    EXPECT_LE(menu.width, widest + 2);
    EXPECT_GT(menu.width, widest - 20) << "the long item is cut to the width, not shorter";
    EXPECT_EQ(menu.y, 0);
    EXPECT_EQ(menu.height, probe.screenHeight());
    probe.click(1, menu.x + menu.width / 2, menu.y + 8);  // the first row, item 0
    ASSERT_TRUE(menuGone());
    EXPECT_EQ(chosen(), 0);

    menu = postAt(750, 520);
    for (int step = 0; step < itemsAboveTheSeparator; ++step) wheel(Button5);
    // The wheel neither chose anything nor took the menu down.
    ASSERT_TRUE(probe.viewable(menuWindow));
    probe.click(1, menu.x + menu.width / 2, menu.y + menu.height - 6);
    ASSERT_TRUE(menuGone());
    EXPECT_EQ(chosen(), 1000);
}

// More short items than the screen is tall, one of them wider than the others, further down than
// the screen shows at first.
constexpr int widerItem = itemsAboveTheSeparator - 10;
std::string shortItemText(int i) {
    std::string text = "取消 10:00:00 提醒 " + std::to_string(i);
    if (i == widerItem) text += "比其他的都长一些";
    return text;
}

class TallShortMenuTest : public MenuTest {
protected:
    TallShortMenuTest()
        : MenuTest(
              [](PopupMenu& menu, std::atomic<int>& chosen) {
                  for (int i = 0; i < itemsAboveTheSeparator; ++i) {
                      menu.addItem(shortItemText(i), [&chosen, i] { chosen += i; });
                  }
              },
              maxItemEms) {}
};

// Only the rows in view are laid out when the menu is posted, yet it is as wide as its widest
// item, neither as the rows in view nor as the cap.
TEST_F(TallShortMenuTest, IsAsWideAsItsWidestItemThoughThatOneIsBelowTheScreen) {
    const Geometry menu = postAt(750, 520);
    const TextContext context(96);
    const int widest = TextLine(context.get(), Font{"微软雅黑", 10}, shortItemText(widerItem)).size().width;
    // Padded by 12 pixels on either side, inside a border of one. A width below the screen is told
    // by adding up its characters' own, which comes within a few pixels of the width laid out.
    EXPECT_NEAR(menu.width, widest + 2 * 12 + 2, 3);
    probe.key("Escape");
    EXPECT_TRUE(menuGone());
}

}  // namespace
}  // namespace tixing::testing
