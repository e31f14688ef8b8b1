/*
 * Starts the program afresh for each test, presses its panel's button as a user would, and checks
 * through the X server and window manager how the resulting notices look, behave and end. The
 * presses here give short confirmations, except in the drag test, which sets a due time and waits
 * for the reminder itself. Where a notice's whole life or order of coming matters, a NoticeWatch
 * is started before the press, so that its beginning is not missed. Tests that act on a notice
 * first wait for its title.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/notice_watch.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

class NoticeTest : public ::testing::Test {
protected:
    // The order matters: the screen is built on the running program and the probe is borrowed from
    // the screen, so they are made in this order and torn down in reverse.
    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
};

TEST_F(NoticeTest, APressOpensACentredNoticeThatCountsDownAndClosesItself) {
    Window panel = screen.waitForPanelWithoutReminders();
    NoticeWatch watch(program.pid());
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    Geometry geometry = probe.geometry(notices[0]);
    // A notice is 600 by 50, so on a 1920 by 1080 screen it belongs at 660, 515.
    EXPECT_EQ(geometry.x, (probe.screenWidth() - 600) / 2);
    EXPECT_EQ(geometry.y, (probe.screenHeight() - 50) / 2);
    // Opacity is a 32-bit fraction with 0xFFFFFFFF as opaque; 0.6 of it, cut to a whole number, is
    // 2576980377.
    EXPECT_EQ(probe.cardinals(notices[0], "_NET_WM_WINDOW_OPACITY"),
              std::vector<long>{static_cast<long>(0.6 * 0xFFFFFFFFu)});

    ASSERT_TRUE(watch.waitUntilGone(1, std::chrono::seconds(8)));
    expectCountdown(watch.seen().front(), 3);
    EXPECT_TRUE(program.running());
}

TEST_F(NoticeTest, CanBeClosedButNeverResizedOrMaximised) {
    // Bits of the Motif hints: the first belongs to the flags word and says that the functions
    // word is filled in, the others to the functions word.
    constexpr long functionsFlag = 1 << 0, resize = 1 << 1, maximise = 1 << 4, close = 1 << 5;
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    // Once it has its title bar, as the window manager offers it to the user.
    ASSERT_TRUE(waitUntil([&] { return !probe.title(notices[0]).empty(); }));
    // This property's type is an atom of the same name, not CARDINAL. Of its five values the first
    // is the flags and the second the functions.
    auto motif = probe.cardinals(notices[0], "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_TRUE(motif[0] & functionsFlag);
    EXPECT_EQ(motif[1] & (resize | maximise), 0) << motif[1];
    EXPECT_TRUE(motif[1] & close) << motif[1];
    std::vector<std::string> actions;
    // The window manager writes this list in its own time. Waiting for close to appear first keeps
    // the absence checks below from passing on a list that is still empty.
    ASSERT_TRUE(waitUntil([&] {
        actions = probe.atomNames(notices[0], "_NET_WM_ALLOWED_ACTIONS");
        return std::ranges::count(actions, "_NET_WM_ACTION_CLOSE") == 1;
    })) << "the window manager offers no close";
    for (const char* action :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"}) {
        EXPECT_EQ(std::ranges::count(actions, action), 0) << action;
    }
}

TEST_F(NoticeTest, TwoQuickPressesOpenTwoNoticesAtTheSamePlace) {
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(2);
    ASSERT_EQ(notices.size(), 2u);
    Geometry first = probe.geometry(notices[0]);
    Geometry second = probe.geometry(notices[1]);
    EXPECT_EQ(first.x, second.x);
    EXPECT_EQ(first.y, second.y);
    // Both must also go by themselves; six seconds is twice a confirmation's countdown.
    EXPECT_EQ(screen.waitForNotices(0, std::chrono::seconds(6)).size(), 0u);
}

TEST_F(NoticeTest, ANoticeClosedThroughItsTitleBarLeavesTheProgramHealthy) {
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_TRUE(probe.waitFor("a title on notices[0]", [&] { return !probe.title(notices[0]).empty(); }));
    saveScreenshot("notice");
    probe.closeByWindowManager(notices[0]);
    // The wait is shorter than the three-second countdown, so that a notice which ignored the
    // close is not taken for one that obeyed it.
    EXPECT_TRUE(probe.waitFor(
        "notices[0] to leave the screen", [&] { return !probe.viewable(notices[0]); },
        std::chrono::milliseconds(1000)));
    EXPECT_TRUE(program.running());
    // The panel still answers.
    screen.clickButton(panel);
    EXPECT_EQ(screen.waitForNotices(1).size(), 1u);
}

// A reminder's notice, which stays ten seconds, not a confirmation, which stays three: on two busy
// cores a sanitizer's build may take seconds to carry the drag out, and the notice must still be
// there to be seen moved.
TEST_F(NoticeTest, ADragWithTheLeftButtonMovesTheNoticeByThePointersTravel) {
    Window panel = screen.waitForPanel();
    NoticeWatch watch(program.pid());
    const Moment due = secondsFromNow(3);
    screen.typeInto(panel, false, "drag");
    screen.typeInto(panel, true, due.text);
    screen.clickButton(panel);
    // The confirmation goes first, so that the drag cannot land on it where the two overlap.
    auto seen = watch.waitUntilCome(1, std::chrono::seconds(3));
    ASSERT_EQ(seen.size(), 1u) << "the confirmation";
    ASSERT_TRUE(probe.waitFor(
        "the confirmation to go", [&] { return !probe.viewable(seen[0].window); }, std::chrono::seconds(8)));
    // The watch still counts the confirmation after it has gone, so the reminder is the second
    // entry.
    seen = watch.waitUntilCome(2, timeUntil(due.start + std::chrono::seconds(3)));
    ASSERT_EQ(seen.size(), 2u) << "the reminder";
    const Window notice = seen[1].window;
    ASSERT_TRUE(probe.waitFor("a title on the notice", [&] { return !probe.title(notice).empty(); }));

    Geometry before = probe.geometry(notice);
    // Grabs the notice at its middle. From 660, 515 this travel would bring it to 460, 365.
    screen.drag(notice, {300, 25}, {-200, -150});
    EXPECT_TRUE(probe.waitFor("the notice to follow the pointer",
                              [&] {
                                  Geometry after = probe.geometry(notice);
                                  return after.x == before.x - 200 && after.y == before.y - 150;
                              }))
        << probe.geometry(notice).x << "," << probe.geometry(notice).y;
    Geometry after = probe.geometry(notice);
    // The drag must move the notice without resizing it.
    EXPECT_EQ(after.width, 600);
    EXPECT_EQ(after.height, 50);
}

TEST_F(NoticeTest, LeavesTheKeyboardWithThePanel) {
    Window panel = screen.waitForPanelWithoutReminders();
    screen.typeInto(panel, false, "ab");
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    // By its first title the window manager has taken the notice on.
    ASSERT_TRUE(probe.waitFor("a title on notices[0]", [&] { return !probe.title(notices[0]).empty(); }));
    // A reminder that comes up while the user types must not swallow what is typed.
    probe.type("cd");
    // The second half was typed at no particular window, so it reaches the field only if the panel
    // kept the focus; otherwise just "ab" would be there.
    EXPECT_EQ(screen.copyField(panel, false), "abcd");
}

}  // namespace
}  // namespace tixing::testing
