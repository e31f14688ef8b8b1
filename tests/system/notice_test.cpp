#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/system/program.h"

namespace tixing::testing {
namespace {

using Clock = std::chrono::steady_clock;

bool hasState(XProbe& probe, Window window, const char* state) {
    auto states = probe.atomNames(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), state) != states.end();
}

struct Title {
    std::string text;
    double at;  // seconds since the notice was first seen
};

// Follows one notice from its first sighting until it is gone, noting each title as it changes and
// whether it has its frame and stays on top within its first second.
struct NoticeLife {
    std::vector<Title> titles;
    double goneAt = -1;
    bool framedWithinFirstSecond = false;
    bool aboveWithinFirstSecond = false;
};

NoticeLife follow(XProbe& probe, Window notice, double limitSeconds) {
    NoticeLife life;
    auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (elapsed() < limitSeconds) {
        if (!probe.viewable(notice)) {
            life.goneAt = elapsed();
            break;
        }
        std::string title = probe.title(notice);
        if (!title.empty() && (life.titles.empty() || life.titles.back().text != title)) {
            life.titles.push_back({title, elapsed()});
        }
        if (elapsed() < 1.0) {
            auto extents = probe.cardinals(notice, "_NET_FRAME_EXTENTS");
            if (extents.size() == 4 && extents[2] > 0) life.framedWithinFirstSecond = true;
            if (hasState(probe, notice, "_NET_WM_STATE_ABOVE")) life.aboveWithinFirstSecond = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return life;
}

class NoticeTest : public ::testing::Test {
protected:
    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
};

TEST_F(NoticeTest, APressOpensACentredNoticeThatCountsDownAndClosesItself) {
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    Geometry geometry = probe.geometry(notices[0]);
    EXPECT_EQ(geometry.x, (probe.screenWidth() - 600) / 2);
    EXPECT_EQ(geometry.y, (probe.screenHeight() - 50) / 2);
    EXPECT_EQ(probe.cardinals(notices[0], "_NET_WM_WINDOW_OPACITY"),
              std::vector<long>{static_cast<long>(0.6 * 0xFFFFFFFFu)});

    NoticeLife life = follow(probe, notices[0], 8.0);
    EXPECT_TRUE(life.framedWithinFirstSecond);
    EXPECT_TRUE(life.aboveWithinFirstSecond);
    ASSERT_EQ(life.titles.size(), 3u);
    EXPECT_EQ(life.titles[0].text, "2秒后自动关闭!");
    EXPECT_EQ(life.titles[1].text, "1秒后自动关闭!");
    EXPECT_EQ(life.titles[2].text, "0秒后自动关闭!");
    EXPECT_LT(life.titles[0].at, 0.5);
    EXPECT_NEAR(life.titles[1].at - life.titles[0].at, 1.0, 0.3);
    EXPECT_NEAR(life.titles[2].at - life.titles[1].at, 1.0, 0.3);
    EXPECT_NEAR(life.goneAt - life.titles[2].at, 1.0, 0.3);
    EXPECT_NEAR(life.goneAt, 3.0, 0.5);
    EXPECT_TRUE(program.running());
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
    EXPECT_EQ(screen.waitForNotices(0, std::chrono::seconds(6)).size(), 0u);
}

TEST_F(NoticeTest, ANoticeClosedThroughItsTitleBarLeavesTheProgramHealthy) {
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !probe.title(notices[0]).empty(); }));
    saveScreenshot("notice");
    probe.closeByWindowManager(notices[0]);
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(notices[0]); }, std::chrono::milliseconds(1000)));
    EXPECT_TRUE(program.running());
    // The panel still answers.
    screen.clickButton(panel);
    EXPECT_EQ(screen.waitForNotices(1).size(), 1u);
}

}  // namespace
}  // namespace tixing::testing
