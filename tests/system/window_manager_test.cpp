#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/notice_watch.h"
#include "tests/support/private_display.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

std::string nameOf(WindowManager windowManager) {
    switch (windowManager) {
    case WindowManager::openbox: return "openbox";
    case WindowManager::fluxbox: return "fluxbox";
    case WindowManager::i3: return "i3";
    case WindowManager::none: return "none";
    }
    return "?";
}

}  // namespace

void PrintTo(WindowManager windowManager, std::ostream* out) { *out << nameOf(windowManager); }

namespace {

// Lower than any window manager's title bar, higher than any frame's border alone.
constexpr int titleBarAtLeast = 10;

// The same checks under each window manager the program's users run, on a display of the test's own.
class WindowManagerTest : public ::testing::TestWithParam<WindowManager> {
protected:
    PrivateDisplay display{{.windowManager = GetParam()}};
    Program program{{{"DISPLAY", display.name()}}};
    Screen screen{program, display.name().c_str()};
    XProbe& probe = screen.probe();
};

TEST_P(WindowManagerTest, ThePanelSitsUnframedInTheLowerRightCornerUnderItsName) {
    Window panel = screen.waitForPanel();
    const Geometry corner{probe.screenWidth() - 200, probe.screenHeight() - 140, 200, 100};
    // Where the window manager first put it may still be corrected once it has taken the panel in.
    EXPECT_TRUE(probe.heard([&] { return probe.geometry(panel) == corner; }, 5s)) << probe.geometry(panel);
    EXPECT_EQ(probe.outerFrame(panel), corner) << "framed";
    EXPECT_EQ(probe.title(panel), "提醒");
    saveScreenshot(std::string("panel-") + nameOf(GetParam()), display.name().c_str());
}

TEST_P(WindowManagerTest, TenNoticesInARowEachCountDownInATitleBarAtTheSamePlace) {
    constexpr std::size_t notices = 10;
    Window panel = screen.waitForPanel();
    // Each press also starts a reminder: an hour away, it stays out of the count.
    const std::string later = secondsFromNow(3600).text;
    screen.typeInto(panel, true, later);
    ASSERT_EQ(screen.copyField(panel, true), later) << "keys typed into the new panel lost";
    NoticeWatch watch(program.pid(), display.name().c_str());
    // Each press once the notice before stands in its title bar, so that every one is framed while
    // the others count down. Framed all at once they would measure the window manager under a
    // burst: fluxbox maps each notice again to draw its title bar, and with ten at once on two
    // cores, under a sanitizer, some got theirs only in their second title.
    auto inItsTitleBar = [&](std::size_t count) {
        return watch.waitUntilSeen(
            [&](const std::vector<SeenNotice>& seen) {
                return seen.size() == count && !seen.back().titles.empty() &&
                       seen.back().titles.back().frameAbove >= titleBarAtLeast;
            },
            5s);
    };
    for (std::size_t i = 1; i <= notices; ++i) {
        screen.clickButton(panel);
        if (!inItsTitleBar(i)) break;  // the checks below tell of it
    }
    // For a person to look at: the last notice on top, in its frame.
    if (inItsTitleBar(notices)) saveScreenshot(std::string("notice-") + nameOf(GetParam()), display.name().c_str());
    ASSERT_TRUE(watch.waitUntilGone(notices, 20s)) << watch.seen().size() << " notices seen";

    const Geometry centre{(probe.screenWidth() - 600) / 2, (probe.screenHeight() - 50) / 2, 600, 50};
    std::size_t framed = 0;
    for (const SeenNotice& notice : watch.seen()) {
        EXPECT_TRUE(countedDown(notice, 3));
        std::vector<std::string> titles;
        std::string frameAbove;
        bool titleBarThroughout = !notice.titles.empty();
        for (const SeenTitle& title : notice.titles) {
            titles.push_back(title.text);
            frameAbove += " " + std::to_string(title.frameAbove);
            titleBarThroughout = titleBarThroughout && title.frameAbove >= titleBarAtLeast;
        }
        EXPECT_EQ(titles, countdownTitles(3));
        framed += titleBarThroughout;
        EXPECT_TRUE(titleBarThroughout) << "frame " << notice.frame << " around " << notice.placed
                                        << ", reaching above it by" << frameAbove << " at the end of each title";
        // The frame is around the window, not beside it.
        EXPECT_LE(notice.frame.x, notice.placed.x);
        EXPECT_GE(notice.frame.x + notice.frame.width, notice.placed.x + notice.placed.width);
        EXPECT_GE(notice.frame.y + notice.frame.height, notice.placed.y + notice.placed.height);
        // The window itself at the centre, every one, whichever way its frame came (i3 puts a frame
        // now where the window asked to be, now around where the window stands).
        EXPECT_EQ(notice.placed, centre) << "in " << notice.frame << ", the first in " << watch.seen().front().frame
                                         << "; reaching above it by" << frameAbove;
    }
    EXPECT_EQ(watch.seen().size(), notices);
    EXPECT_EQ(framed, notices) << "notices with a title bar throughout their countdown";
}

TEST_P(WindowManagerTest, ADragFromAFieldMovesThePanelByThePointersTravel) {
    Window panel = screen.waitForPanel();
    const Geometry corner{probe.screenWidth() - 200, probe.screenHeight() - 140, 200, 100};
    ASSERT_TRUE(probe.heard([&] { return probe.geometry(panel) == corner; }, 5s)) << probe.geometry(panel);
    screen.drag(panel, {70, 50}, {-300, -200});  // from the text field
    const Geometry moved{corner.x - 300, corner.y - 200, 200, 100};
    EXPECT_TRUE(probe.heard([&] { return probe.geometry(panel) == moved; }, 5s)) << probe.geometry(panel);
}

// Without a window manager nothing draws a title bar: a notice is not taken off the screen to have
// one drawn, but stays as it came until its countdown ends.
TEST(WithoutAWindowManager, ANoticeStaysOnScreenThroughItsCountdown) {
    PrivateDisplay display{{.windowManager = WindowManager::none}};
    Program program{{{"DISPLAY", display.name()}}};
    Screen screen{program, display.name().c_str()};
    XProbe& probe = screen.probe();
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    bool leftTheScreen = false;
    EXPECT_TRUE(probe.waitFor("the countdown's last title", [&] {
        leftTheScreen = leftTheScreen || !probe.viewable(notices[0]);
        return probe.title(notices[0]) == "0秒后自动关闭!";
    }));
    EXPECT_FALSE(leftTheScreen);
}

INSTANTIATE_TEST_SUITE_P(, WindowManagerTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::fluxbox, WindowManager::i3),
                         [](const ::testing::TestParamInfo<WindowManager>& param) { return nameOf(param.param); });

}  // namespace
}  // namespace tixing::testing
