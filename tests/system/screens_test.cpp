#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "tests/support/private_display.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

// Waits for the program's one viewable window of this size; None if none comes.
Window waitForWindowSized(Screen& screen, int width, int height) {
    Window found = None;
    screen.probe().heard(
        [&] {
            auto windows = screen.windowsSized(width, height);
            if (windows.size() == 1) found = windows.front();
            return found != None;
        },
        10s);
    return found;
}

// At 192 dpi every figure doubles with the text, and the places follow from the doubled sizes.
TEST(Screens, At192DpiThePanelItsMenuAndANoticeAreTwiceTheSizeAndPlacedByIt) {
    PrivateDisplay display({.dpi = 192});
    const char* name = display.name().c_str();
    Program program({{"DISPLAY", display.name()}});
    Screen screen(program, name);
    XProbe& probe = screen.probe();
    ASSERT_EQ(probe.screenWidth(), 1920);
    ASSERT_EQ(probe.screenHeight(), 1080);

    Window panel = waitForWindowSized(screen, 400, 200);
    ASSERT_NE(panel, None) << "no 400 x 200 panel";
    EXPECT_EQ(probe.geometry(panel), (Geometry{1520, 800, 400, 200}));
    auto hints = probe.normalHints(panel);
    ASSERT_TRUE(hints);
    EXPECT_EQ((std::array{hints->min_width, hints->max_width, hints->min_height, hints->max_height}),
              (std::array{400, 400, 200, 200}))
        << "the fixed size is the doubled one";
    // The grey frame around the dark panel is two pixels wide, as its one pixel doubles. Painted
    // once both inner corners are: a paint reaches the screen in more than one request.
    EXPECT_TRUE(waitUntil([&] {
        return probe.screenPixel(1520 + 2, 800 + 2) == 0x111111 && probe.screenPixel(1520 + 397, 800 + 197) == 0x111111;
    })) << "not painted";
    EXPECT_EQ(probe.screenPixel(1520 + 1, 800 + 1), 0xbebebeu);
    EXPECT_EQ(probe.screenPixel(1520 + 397, 800 + 197), 0x111111u);
    EXPECT_EQ(probe.screenPixel(1520 + 398, 800 + 198), 0xbebebeu);
    saveScreenshot("panel-192dpi", name);

    // The time field emptied, so that the press gives the confirmation alone, and then the
    // button's middle: presses where the controls are at twice their size reach them.
    probe.click(1, 1520 + 140, 800 + 40);
    probe.key("a", "Control_L");
    probe.key("BackSpace");
    probe.click(1, 1520 + 200, 800 + 162);
    Window notice = waitForWindowSized(screen, 1200, 100);
    ASSERT_NE(notice, None) << "no 1200 x 100 notice, or more than one";
    EXPECT_EQ(probe.geometry(notice), (Geometry{360, 490, 1200, 100}));
    ASSERT_TRUE(probe.heard([&] { return probe.title(notice) == "2秒后自动关闭!"; }, 5s)) << probe.title(notice);
    EXPECT_EQ(probe.geometry(notice), (Geometry{360, 490, 1200, 100})) << "moved when it got its title bar";
    EXPECT_TRUE(waitUntil([&] { return probe.screenPixel(360 + 5, 490 + 5) == 0x000000; })) << "not painted";
    saveScreenshot("notice-192dpi", name);

    Window menu = screen.postMenu(panel, 240, 160);
    ASSERT_NE(menu, None);
    // At least its doubled least width and border, and a line of doubled text with its padding.
    Geometry posted = probe.geometry(menu);
    EXPECT_GE(posted.width, 2 * 60 + 2 * 2) << posted;
    EXPECT_GE(posted.height, 2 * (16 + 2 * 3 + 2)) << posted;
    saveScreenshot("menu-192dpi", name);
    probe.key("Escape");
    EXPECT_TRUE(probe.waitFor("the menu to go", [&] { return !probe.viewable(menu); }));
}

struct Monitors {
    const char* name;
    DisplayOptions::TwoMonitors kind;
    Geometry primary;  // the monitor
    Geometry panel;
    Geometry notice;
};

void PrintTo(const Monitors& monitors, std::ostream* out) { *out << monitors.name; }

class TwoMonitorsTest : public ::testing::TestWithParam<Monitors> {};

// The lower-right corner and the middle of the primary monitor, not of the screen that spans both.
TEST_P(TwoMonitorsTest, PanelAndNoticeSitOnThePrimaryMonitor) {
    const Monitors& monitors = GetParam();
    PrivateDisplay display({.twoMonitors = monitors.kind});
    const char* name = display.name().c_str();
    Program program({{"DISPLAY", display.name()}});
    Screen screen(program, name);
    XProbe& probe = screen.probe();
    ASSERT_EQ(probe.screenWidth(), 2880);

    Window panel = screen.waitForPanelWithoutReminders();
    EXPECT_EQ(probe.geometry(panel), monitors.panel);
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(probe.geometry(notices.front()), monitors.notice);
    ASSERT_TRUE(probe.waitFor("the countdown's first title", [&] { return probe.title(notices.front()) == "2秒后自动关闭!"; }));
    EXPECT_EQ(probe.geometry(notices.front()), monitors.notice) << "moved when it got its title bar";
    saveScreenshot(std::string("two-monitors-") + monitors.name, name);

    // Three reminders waiting (the panel takes the right-click after the presses) give the menu four
    // rows, too many to open downwards from the panel's foot on a monitor that ends above the
    // screen's: it opens upwards, where the monitor shows it. And it stays off the other monitor
    // across the seam 100 pixels to the pointer's right (on Xinerama's left head).
    for (int i = 0; i < 3; ++i) {
        screen.typeInto(panel, true, secondsFromNow(3600).text);
        screen.clickButton(panel);
    }
    Window menu = screen.postMenu(panel, 100, 95);
    ASSERT_NE(menu, None);
    const Geometry posted = probe.geometry(menu);
    const Geometry& primary = monitors.primary;
    EXPECT_GE(posted.x, primary.x) << posted;
    EXPECT_LE(posted.x + posted.width, primary.x + primary.width) << posted;
    EXPECT_GE(posted.y, primary.y) << posted;
    EXPECT_LE(posted.y + posted.height, primary.y + primary.height) << posted;
    EXPECT_GE(posted.y, monitors.panel.y + 95 - posted.height) << "not at the pointer: " << posted;
    saveScreenshot(std::string("two-monitors-menu-") + monitors.name, name);
    probe.key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !probe.viewable(menu); }));

    // With more than fit, it fills the monitor's height, no more, and its bottom row is "退出".
    for (int i = 0; i < 42; ++i) screen.clickButton(panel);
    menu = screen.postMenu(panel, 100, 95);
    ASSERT_NE(menu, None);
    const Geometry tall = probe.geometry(menu);
    EXPECT_EQ(tall.y, primary.y) << tall;
    EXPECT_EQ(tall.height, primary.height) << tall;
    EXPECT_GE(tall.x, primary.x) << tall;
    EXPECT_LE(tall.x + tall.width, primary.x + primary.width) << tall;
    probe.click(1, tall.x + tall.width / 2, tall.y + tall.height - 5);
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(panel); })) << "退出 did not take the panel away";
}

// Left 1280 x 1024 at the origin, right 1600 x 900 beside it; the screen spans 2880 x 1024.
INSTANTIATE_TEST_SUITE_P(, TwoMonitorsTest,
                         ::testing::Values(
                             // RandR's primary is the right one.
                             Monitors{"randr",
                                      DisplayOptions::TwoMonitors::randr,
                                      {1280, 0, 1600, 900},
                                      {1280 + 1600 - 200, 900 - 140, 200, 100},
                                      {1280 + 500, 425, 600, 50}},
                             // Xinerama has no primary: its first head, the left one.
                             Monitors{"xinerama",
                                      DisplayOptions::TwoMonitors::xinerama,
                                      {0, 0, 1280, 1024},
                                      {1280 - 200, 1024 - 140, 200, 100},
                                      {340, 487, 600, 50}}),
                         [](const ::testing::TestParamInfo<Monitors>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tixing::testing
