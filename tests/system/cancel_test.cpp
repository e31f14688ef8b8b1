#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/notice_watch.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

namespace tixing::testing {
namespace {

using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

// The menu's separator line and border, as the window layer paints them.
constexpr unsigned long menuLineColour = 0x7f7f7f;
constexpr int menuBorder = 1;

class CancelTest : public ::testing::Test {
protected:
    // Posts the menu over the panel's text field, returns its geometry and leaves it up.
    Geometry postMenu(Window panel, std::chrono::milliseconds deadline = 5s) {
        menu = screen.postMenu(panel, 70, 50, deadline);
        EXPECT_NE(menu, None);
        return menu == None ? Geometry{} : probe.geometry(menu);
    }
    void closeMenu() {
        probe.key("Escape");
        EXPECT_TRUE(probe.waitFor("the menu to go", [&] { return !probe.viewable(menu); }));
    }
    // Whether a row of the menu's own pixels, down its middle, shows the separator's line.
    bool separatorBetween(const Geometry& posted, int fromY, int toY) {
        for (int y = fromY; y < toY; ++y) {
            if (probe.screenPixel(posted.x + posted.width / 2, posted.y + y) == menuLineColour) return true;
        }
        return false;
    }

    SpeechService speech;
    Program program{speech.settings()};
    Screen screen{program};
    XProbe& probe = screen.probe();
    Window menu = None;
};

bool isReminder(const SeenNotice& notice) {
    // A confirmation counts down from 2; a reminder from 9.
    return std::ranges::any_of(notice.titles,
                               [](const SeenTitle& title) { return !title.text.empty() && title.text.front() > '2'; });
}

TEST_F(CancelTest, TheMenuListsTwoWaitingRemindersAndChoosingTheFirstCancelsItAloneBeforeItsSecond) {
    Window panel = screen.waitForPanel();
    // With nothing waiting the menu is "退出" alone: its one row gives the height of every row.
    const int row = postMenu(panel).height - 2 * menuBorder;
    closeMenu();

    NoticeWatch watch(program.pid());
    const Moment cancelled = secondsFromNow(10);
    const Moment kept = secondsFromNow(12);
    // Started later but due sooner: the menu lists it first all the same.
    screen.typeInto(panel, false, "喝水");
    screen.typeInto(panel, true, kept.text);
    screen.clickButton(panel);
    screen.typeInto(panel, false, "开会");
    screen.typeInto(panel, true, cancelled.text);
    screen.clickButton(panel);

    const Geometry two = postMenu(panel);
    saveScreenshot("menu-two-reminders");
    const int separator = two.height - 2 * menuBorder - 3 * row;
    EXPECT_GT(separator, 0) << "two reminders and 退出 in rows of " << row << " px, and a separator: " << two.height;
    // Mapped and holding the pointer, the menu may not have been painted yet: its whole picture
    // comes in one go.
    EXPECT_TRUE(waitUntil([&] {
        return separatorBetween(two, menuBorder + 2 * row, menuBorder + 2 * row + separator);
    })) << "no separator below the second item";
    EXPECT_FALSE(separatorBetween(two, menuBorder, menuBorder + 2 * row)) << "a separator among the reminders";
    probe.click(1, two.x + two.width / 2, two.y + menuBorder + row / 2);
    ASSERT_TRUE(probe.waitFor("the menu to go", [&] { return !probe.viewable(menu); }));
    ASSERT_LT(SystemClock::now(), cancelled.start) << "the set-up ran into the cancelled reminder's second";

    const Geometry one = postMenu(panel);
    EXPECT_EQ(one.height, two.height - row) << "the next menu has one reminder item";
    EXPECT_TRUE(waitUntil([&] { return separatorBetween(one, menuBorder + row, menuBorder + row + separator); }));
    closeMenu();

    // The kept reminder comes in its second and is spoken; nothing came in the cancelled one's.
    auto remindersAmong = [](const std::vector<SeenNotice>& seen) {
        std::vector<SeenNotice> found;
        for (const SeenNotice& notice : seen) {
            if (isReminder(notice)) found.push_back(notice);
        }
        return found;
    };
    auto reminders = [&] { return remindersAmong(watch.seen()); };
    ASSERT_TRUE(watch.waitUntilSeen([&](const std::vector<SeenNotice>& seen) { return !remindersAmong(seen).empty(); },
                                    timeUntil(kept.start + 3s)));
    ASSERT_EQ(reminders().size(), 1u);
    const double cameAfter = std::chrono::duration<double>(reminders()[0].cameAt - kept.start).count();
    EXPECT_GE(cameAfter, 0.0);
    EXPECT_LT(cameAfter, 1.0 + sanitizerNoticeSeconds) << "the kept reminder came after its second";
    EXPECT_TRUE(waitUntil([&] { return speech.texts().size() >= 3; }));
    EXPECT_EQ(speech.texts(), (std::vector<std::string>{"任务部署完成！", "任务部署完成！", "喝水"}));

    // With nothing waiting, the menu is "退出" alone again.
    EXPECT_EQ(postMenu(panel).height, row + 2 * menuBorder);
    closeMenu();
}

// More reminders than the screen has room for rows: the menu fills the screen's height, its items
// scroll with the wheel between two arrows, and its bottom row is "退出" all the same, which takes
// the panel away while they wait.
TEST_F(CancelTest, WithSixtyWaitingTheItemsScrollAndTheMenusBottomRowIsQuit) {
    constexpr int waiting = 60;
    constexpr int arrowRow = 16;
    constexpr int separator = 7;
    constexpr unsigned long liveArrow = 0x000000;
    constexpr unsigned long inactiveArrow = 0xa6a6a6;
    Window panel = screen.waitForPanel();
    const int row = postMenu(panel).height - 2 * menuBorder;
    closeMenu();
    screen.typeInto(panel, false, "喝水");
    screen.typeInto(panel, true, secondsFromNow(3600).text);
    for (int i = 0; i < waiting; ++i) screen.clickButton(panel);

    // The right-click comes to the panel after every press, so the menu lists all of them. Sixty
    // confirmations come up meanwhile, which an instrumented build on two cores takes a while over.
    constexpr auto busy = 30s;
    const Geometry posted = postMenu(panel, busy);
    EXPECT_EQ(posted.y, 0);
    EXPECT_EQ(posted.height, probe.screenHeight());
    EXPECT_LE(posted.x + posted.width, probe.screenWidth());
    const int middleX = posted.x + posted.width / 2;
    auto arrows = [&](unsigned long upper, unsigned long lower) {
        return waitUntil(
            [&] {
                const int lowerY = posted.y + posted.height - menuBorder - row - separator - arrowRow / 2;
                return probe.screenPixel(middleX, posted.y + menuBorder + arrowRow / 2) == upper &&
                       probe.screenPixel(middleX, lowerY) == lower;
            },
            busy);
    };
    EXPECT_TRUE(arrows(inactiveArrow, liveArrow));
    saveScreenshot("menu-sixty-reminders-top");
    probe.wheel(Button5);
    EXPECT_TRUE(arrows(liveArrow, liveArrow));
    saveScreenshot("menu-sixty-reminders-middle");
    for (int step = 1; step < waiting / 3; ++step) probe.wheel(Button5);
    EXPECT_TRUE(arrows(liveArrow, inactiveArrow));
    saveScreenshot("menu-sixty-reminders-bottom");
    probe.click(1, middleX, posted.y + posted.height - menuBorder - row / 2);
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(menu); }));
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(panel); })) << "退出 did not take the panel away";
    EXPECT_TRUE(program.running()) << "the waiting reminders keep the program running";
}

}  // namespace
}  // namespace tixing::testing
