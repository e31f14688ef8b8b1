#include <gtest/gtest.h>

#include "platform/window/popup_menu.h"
#include "platform/window/menu_row_texts.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
              root.onRightPress([this](const PointerEvent& event) { menu_->post(postAt_.value_or(event.screen)); });
          }) {}
    ~WindowWithMenu() {
        window_.dispatcher().call([this] { menu_.reset(); });
    }

    WindowOnThread& window() { return window_; }
    std::atomic<int> chosen = 0;
    // From now on a right click posts the menu there instead of at the pointer.
    void postAt(Point screenPoint) {
        window_.dispatcher().call([&] { postAt_ = screenPoint; });
    }

private:
    std::unique_ptr<PopupMenu> menu_;
    std::optional<Point> postAt_;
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

constexpr int maxItemEms = 40;
constexpr double emPixels = 10 * 96 / 72.0;  // 10 points at the test display's 96 dpi
// The menu's look as it paints it, at the test display's scale.
constexpr int border = 1;
constexpr int arrowRow = 16;
constexpr unsigned long liveArrow = 0x000000;
constexpr unsigned long inactiveArrow = 0xa6a6a6;
constexpr int quit = 1000000;  // what choosing "退出" adds to what has been chosen

std::string itemText(int i) { return "取消 10:00:00 提醒 " + std::to_string(i); }

// A body of count items and "退出" in the foot, as the panel's menu with that many reminders
// waiting: each item adds its number to what has been chosen.
WindowWithMenu::Fill reminders(int count, std::function<std::string(int)> textOf = itemText) {
    return [count, textOf](PopupMenu& menu, std::atomic<int>& chosen) {
        for (int i = 0; i < count; ++i) menu.addItem(textOf(i), [&chosen, i] { chosen += i; });
        menu.addFootItem("退出", [&chosen] { chosen += quit; });
    };
}

// With reminders waiting, the menu as the panel posts it: from the pointer, wherever on the
// monitor that is, inside the monitor, and its bottom row "退出" however many there are.
class MenuOfCountTest : public MenuTest, public ::testing::WithParamInterface<int> {
protected:
    MenuOfCountTest() : MenuTest(reminders(GetParam()), maxItemEms) {}
};

TEST_P(MenuOfCountTest, OpensInsideTheMonitorWithQuitAsItsBottomRow) {
    const int width = probe.screenWidth();
    const int height = probe.screenHeight();
    // The panel's corner, where its menu mostly opens, the monitor's other corners and its middle.
    const struct {
        int x, y;
    } points[] = {{width - 100, height - 60}, {5, 5}, {width - 5, 5}, {5, height - 5}, {width / 2, height / 2}};
    for (const auto& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
        panel.postAt({point.x, point.y});
        const Geometry menu = postAt(750, 520);
        EXPECT_GE(menu.x, 0);
        EXPECT_GE(menu.y, 0);
        EXPECT_LE(menu.x + menu.width, width);
        EXPECT_LE(menu.y + menu.height, height);
        // At the pointer, on whichever side of it there is room.
        EXPECT_TRUE(menu.x == point.x || menu.x + menu.width == point.x) << menu;
        probe.click(1, menu.x + menu.width / 2, menu.y + menu.height - border - 4);
        ASSERT_TRUE(menuGone());
        EXPECT_EQ(chosen(), quit);
        panel.chosen = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(, MenuOfCountTest, ::testing::Values(0, 5, 60, 500));

constexpr int tallCount = 150;
constexpr int longItem = tallCount - 10;

// More items than the monitor is tall, one of them far longer than an item may be and further
// down than it shows at first.
class TallMenuTest : public MenuTest {
protected:
    TallMenuTest()
        : MenuTest(reminders(tallCount,
                             [](int i) { return i == longItem ? itemText(i) + std::string(3000, 'w') : itemText(i); }),
                   maxItemEms) {}

    // Every row is as tall as a line of the font, padded by 3 pixels above and below; "退出" sits
    // below a separator of 7.
    static int rowHeight() {
        const TextContext context(96);
        return TextLine(context.get(), Font{"微软雅黑", 10}, "退出").size().height + 2 * 3;
    }
    static int lowerArrowTop(const Geometry& menu) { return menu.height - border - rowHeight() - 7 - arrowRow; }
    unsigned long arrowColour(const Geometry& menu, bool lower) {
        const int top = lower ? lowerArrowTop(menu) : border;
        return probe.screenPixel(menu.x + menu.width / 2, menu.y + top + arrowRow / 2);
    }
    bool arrowsLook(const Geometry& menu, unsigned long upper, unsigned long lower) {
        return waitUntil([&] { return arrowColour(menu, false) == upper && arrowColour(menu, true) == lower; });
    }
    // Points inside the first item's row, under the upper arrow, and the last one's, over the lower.
    static Point firstRow(const Geometry& menu) {
        return {menu.x + menu.width / 2, menu.y + border + arrowRow + rowHeight() / 2};
    }
    static Point lastRow(const Geometry& menu) {
        return {menu.x + menu.width / 2, menu.y + lowerArrowTop(menu) - rowHeight() / 2};
    }
    // What the screen shows of the first item's row.
    std::vector<unsigned long> firstRowPicture(const Geometry& menu) {
        const int width = menu.width - 2 * border;
        XImage* image = XGetImage(probe.display(), DefaultRootWindow(probe.display()), menu.x + border,
                                  menu.y + border + arrowRow, static_cast<unsigned>(width),
                                  static_cast<unsigned>(rowHeight()), AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (!image) return pixels;
        for (int y = 0; y < rowHeight(); ++y) {
            for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return pixels;
    }
};

TEST_F(TallMenuTest, FillsTheMonitorWithItsItemsBetweenArrowsAboveQuitAndTheWheelScrollsThem) {
    Geometry menu = postAt(750, 520);
    const int widest = static_cast<int>(maxItemEms * emPixels);
    EXPECT_LE(menu.width, widest + 2 * border);
    EXPECT_GT(menu.width, widest - 20) << "the long item is cut to the width, not shorter";
    EXPECT_EQ(menu.y, 0);
    EXPECT_EQ(menu.height, probe.screenHeight());
    // At the top the upper arrow is inactive and the lower one live.
    EXPECT_TRUE(arrowsLook(menu, inactiveArrow, liveArrow));
    saveScreenshot("menu-scrolls-top");
    probe.click(1, firstRow(menu).x, firstRow(menu).y);
    ASSERT_TRUE(menuGone());
    EXPECT_EQ(chosen(), 0);
    panel.chosen = 0;

    menu = postAt(750, 520);
    for (int step = 0; step < tallCount / 2 / 3; ++step) probe.wheel(Button5);
    EXPECT_TRUE(arrowsLook(menu, liveArrow, liveArrow));
    // The first call is run once the window's thread has read what the server had sent it by then,
    // the wheel's steps among them; the second once it has handled them all.
    panel.window().dispatcher().call([] {});
    panel.window().dispatcher().call([] {});
    saveScreenshot("menu-scrolls-middle");
    for (int step = 0; step < tallCount / 2 / 3; ++step) probe.wheel(Button5);
    // The wheel neither chose anything nor took the menu down; at the bottom the arrows have changed
    // places.
    ASSERT_TRUE(probe.viewable(menuWindow));
    EXPECT_TRUE(arrowsLook(menu, liveArrow, inactiveArrow));
    saveScreenshot("menu-scrolls-bottom");
    probe.click(1, lastRow(menu).x, lastRow(menu).y);
    ASSERT_TRUE(menuGone());
    EXPECT_EQ(chosen(), tallCount - 1);
}

TEST_F(TallMenuTest, ThePointerRestingOnTheLowerArrowScrollsStepAfterStep) {
    const Geometry menu = postAt(750, 520);
    ASSERT_TRUE(arrowsLook(menu, inactiveArrow, liveArrow));
    std::vector<unsigned long> picture = firstRowPicture(menu);
    probe.movePointer(menu.x + menu.width / 2, menu.y + lowerArrowTop(menu) + arrowRow / 2);
    // Each step moves the rows a third of one; a few of them show that the pointer resting there,
    // which moves no more, goes on scrolling.
    int changes = 0;
    EXPECT_TRUE(waitUntil([&] {
        std::vector<unsigned long> now = firstRowPicture(menu);
        if (now != picture) {
            picture = std::move(now);
            ++changes;
        }
        return changes >= 4;
    })) << changes << " steps";
    EXPECT_EQ(arrowColour(menu, false), liveArrow) << "the upper arrow is live once the items have scrolled";
    // The row under the upper arrow is now a later item's.
    probe.click(1, firstRow(menu).x, firstRow(menu).y);
    ASSERT_TRUE(menuGone());
    EXPECT_GT(chosen(), 0);
}

// More short items than the screen is tall, one of them wider than the others, further down than
// the screen shows at first.
constexpr int widerItem = tallCount - 10;
std::string shortItemText(int i) {
    std::string text = "取消 10:00:00 提醒 " + std::to_string(i);
    if (i == widerItem) text += "比其他的都长一些";
    return text;
}

class TallShortMenuTest : public MenuTest {
protected:
    TallShortMenuTest() : MenuTest(reminders(tallCount, shortItemText), maxItemEms) {}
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

// A line drawn in black on white, pixel by pixel.
std::vector<unsigned char> picture(const TextLine& line) {
    const Size size = line.size();
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height), &cairo_surface_destroy);
    {
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
        fillRect(cr.get(), {0, 0, size.width, size.height}, Color::named("white"));
        line.draw(cr.get(), {0, 0}, Color::named("black"));
    }
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    return {data, data + cairo_image_surface_get_stride(surface.get()) * size.height};
}

// A row lays out only the start of a text far wider than it, and shows it cut just where the whole
// text would have been; a text that fits is shown whole.
TEST(MenuRowTexts, ARowShowsOfALongTextWhatTheWholeTextCutToItsWidthShows) {
    const TextContext context(96);
    MenuRowTexts texts(Font{"微软雅黑", 10}, maxItemEms, 24);
    texts.begin(context.get());
    std::string combining;
    for (int i = 0; i < 1500; ++i) combining += "a\u0301";
    std::string mixed = "取消 10:00:00 ";
    for (int i = 0; i < 500; ++i) mixed += "提醒 AVAWAT fi ";
    const std::string longTexts[] = {std::string(3000, 'w'), combining, mixed, std::string(2048, '\n')};
    for (const std::string& text : longTexts) {
        SCOPED_TRACE(text.substr(0, 24));
        const MenuRowTexts::Shown shown = texts.shown(text);
        EXPECT_LT(shown.length, text.size() / 4);
        const TextLine whole(context.get(), Font{"微软雅黑", 10}, text, texts.maxWidth());
        const TextLine& row = texts.line(std::string_view(text).substr(0, shown.length));
        EXPECT_EQ(row.size(), whole.size());
        EXPECT_EQ(picture(row), picture(whole));
    }
    const std::string fits = "取消 10:00:00 喝水";
    EXPECT_EQ(texts.shown(fits).length, fits.size());
}

}  // namespace
}  // namespace tixing::testing
