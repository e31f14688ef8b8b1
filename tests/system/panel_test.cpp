#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <ctime>

#include "tests/system/program.h"

namespace tixing::testing {
namespace {

int secondsOfDay(const std::string& hhmmss) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(hhmmss.c_str(), "%2d:%2d:%2d", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

int secondsOfDayNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

class PanelTest : public ::testing::Test {
protected:
    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
};

TEST_F(PanelTest, SitsFixedBorderlessAndTranslucentInTheLowerRightCornerShowingTheStartTime) {
    int startedAt = secondsOfDayNow();
    Window panel = screen.waitForPanel();
    Geometry geometry = probe.geometry(panel);
    EXPECT_EQ(geometry.x, probe.screenWidth() - 200);
    EXPECT_EQ(geometry.y, probe.screenHeight() - 140);
    EXPECT_EQ(geometry.width, 200);
    EXPECT_EQ(geometry.height, 100);
    EXPECT_EQ(probe.cardinals(panel, "_NET_WM_WINDOW_OPACITY"),
              std::vector<long>{static_cast<long>(0.6 * 0xFFFFFFFFu)});
    EXPECT_EQ(probe.cardinals(panel, "_NET_FRAME_EXTENTS"), (std::vector<long>{0, 0, 0, 0}));
    auto hints = probe.normalHints(panel);
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->min_width, 200);
    EXPECT_EQ(hints->max_width, 200);
    EXPECT_EQ(hints->min_height, 100);
    EXPECT_EQ(hints->max_height, 100);
    auto state = probe.atomNames(panel, "_NET_WM_STATE");
    EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end())
        << "the panel is not kept on top";
    saveScreenshot("panel");

    auto time = screen.copyField(panel, true);
    ASSERT_TRUE(time);
    ASSERT_EQ(time->size(), 8u) << *time;
    int shown = secondsOfDay(*time);
    ASSERT_GE(shown, 0) << "not a time of day: " << *time;
    // At the start or just after it, across midnight too; a time before the start wraps to a day less a little.
    EXPECT_LE((shown - startedAt + 86400) % 86400, 2) << *time;
}

TEST_F(PanelTest, FieldsTakeChineseAndAsciiExactlyAsTyped) {
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, false, " 开会 at 3pm ");
    screen.typeInto(panel, true, "  8:5:3");
    EXPECT_EQ(screen.copyField(panel, false), " 开会 at 3pm ");
    EXPECT_EQ(screen.copyField(panel, true), "  8:5:3");
}

TEST_F(PanelTest, ADragThatBeginsOnAFieldMovesThePanelByThePointersTravel) {
    Window panel = screen.waitForPanel();
    Geometry before = probe.geometry(panel);
    probe.movePointer(before.x + 70, before.y + 50);  // the text field
    probe.press(1);
    for (int step = 1; step <= 10; ++step) probe.movePointer(before.x + 70 - 30 * step, before.y + 50 - 20 * step);
    probe.release(1);
    EXPECT_TRUE(waitUntil([&] {
        Geometry after = probe.geometry(panel);
        return after.x == before.x - 300 && after.y == before.y - 200;
    })) << probe.geometry(panel).x
        << "," << probe.geometry(panel).y;
    Geometry after = probe.geometry(panel);
    EXPECT_EQ(after.width, 200);
    EXPECT_EQ(after.height, 100);
}

TEST_F(PanelTest, RightClickOverTheButtonPostsTheMenuWhoseQuitEndsTheProgram) {
    Window panel = screen.waitForPanel();
    Geometry geometry = probe.geometry(panel);
    Window menu = screen.postMenu(panel, 60, 80);
    ASSERT_NE(menu, None);
    Geometry posted = probe.geometry(menu);
    // At the pointer, or above it where the screen's bottom edge leaves no room below.
    int x = geometry.x + 60;
    int y = geometry.y + 80;
    EXPECT_TRUE(posted.x == x && (posted.y == y || posted.y + posted.height == y))
        << posted.x << "," << posted.y << " " << posted.width << "x" << posted.height;
    saveScreenshot("menu");
    probe.click(1, posted.x + posted.width / 2, posted.y + posted.height / 2);
    EXPECT_TRUE(probe.waitFor("panel to leave the screen", [&] { return !probe.viewable(panel); })) << "the panel leaves the screen at once";
    auto status = program.waitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace tixing::testing
