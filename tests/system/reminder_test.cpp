#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/notice_watch.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

namespace tixing::testing {
namespace {

using SystemClock = std::chrono::system_clock;

bool titleStartsWith(XProbe& probe, Window window, const std::string& prefix) {
    return probe.title(window).rfind(prefix, 0) == 0;
}

class ReminderTest : public ::testing::Test {
protected:
    // Waits for notices whose first title counts down from this number, and returns them.
    std::vector<Window> waitForCountdownsFrom(int first, std::size_t count, std::chrono::milliseconds deadline) {
        std::vector<Window> found;
        waitUntil(
            [&] {
                found.clear();
                for (Window notice : screen.windowsSized(600, 50)) {
                    if (titleStartsWith(probe, notice, std::to_string(first) + "秒")) found.push_back(notice);
                }
                return found.size() >= count;
            },
            deadline);
        return found;
    }

    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
};

TEST_F(ReminderTest, AWaitingReminderOutlivesQuitFiresInItsSecondCountsDownThenTheProgramEnds) {
    Window panel = screen.waitForPanel();
    NoticeWatch watch(program.pid());
    Moment target = secondsFromNow(4);
    screen.typeInto(panel, false, "开会");
    screen.typeInto(panel, true, target.text);
    screen.clickButton(panel);
    ASSERT_EQ(watch.waitUntilCome(1, std::chrono::seconds(3)).size(), 1u) << "the confirmation";

    // Quit while the reminder waits: the panel goes, the program stays for the reminder.
    screen.quit(panel);
    ASSERT_TRUE(screen.probe().waitFor("the panel to go", [&] { return !probe.viewable(panel); }));
    EXPECT_TRUE(program.running());

    auto seen = watch.waitUntilCome(2, timeUntil(target.start + std::chrono::seconds(3)));
    ASSERT_EQ(seen.size(), 2u);
    // Due at the start of its second, seen by the program's next poll, a tenth of a second later
    // at the most, and on screen within milliseconds of that.
    constexpr double poll = 0.1;
    double late = std::chrono::duration<double>(seen[1].cameAt - target.start).count();
    EXPECT_GE(late, 0.0) << "opened before its second";
    EXPECT_LT(late, poll + sanitizerNoticeSeconds) << "opened " << late << " s after its second began";
    std::printf("the reminder came on screen %.3f s into its second\n", late);
    EXPECT_TRUE(program.running());

    // Counts 9 down to 0, a second each, then the window closes and the program ends with it.
    ASSERT_TRUE(watch.waitUntilGone(2, std::chrono::seconds(13)));
    expectCountdown(watch.seen()[0], 3);
    expectCountdown(watch.seen()[1], 10);
    auto status = program.waitForExit(std::chrono::seconds(3) + sanitizerExitTime);
    ASSERT_TRUE(status) << "the program outlived its last reminder";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(ReminderTest, TwoRemindersForTheSameSecondOpenTwoNotices) {
    Window panel = screen.waitForPanel();
    Moment target = secondsFromNow(5);
    screen.typeInto(panel, true, target.text);
    screen.typeInto(panel, false, "one");
    screen.clickButton(panel);
    screen.typeInto(panel, false, "two");
    screen.clickButton(panel);
    auto reminders = waitForCountdownsFrom(9, 2, std::chrono::seconds(9));
    EXPECT_EQ(reminders.size(), 2u);
    EXPECT_LT(std::chrono::duration<double>(SystemClock::now() - target.start).count(),
              1.0 + sanitizerNoticeSeconds);
}

// A reminder is what the fields held at its press: editing them while it waits changes nothing of it.
TEST(Reminder, TakesTheFieldsAsTheyWereAtThePress) {
    SpeechService service;
    Program program(service.settings());
    Screen screen(program);
    Window panel = screen.waitForPanel();
    NoticeWatch watch(program.pid());
    Moment pressed = secondsFromNow(6);
    Moment edited = secondsFromNow(9);
    screen.typeInto(panel, false, "开会 first");
    screen.typeInto(panel, true, pressed.text);
    screen.clickButton(panel);
    ASSERT_EQ(watch.waitUntilCome(1, std::chrono::seconds(3)).size(), 1u) << "the confirmation";
    screen.typeInto(panel, false, "喝水 second");
    screen.typeInto(panel, true, edited.text);
    ASSERT_LT(SystemClock::now(), pressed.start) << "the edits ran into the reminder's second";

    auto seen = watch.waitUntilCome(2, timeUntil(pressed.start + std::chrono::seconds(2)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[1].cameAt, pressed.start);
    EXPECT_LT(seen[1].cameAt, pressed.start + std::chrono::seconds(1) + sanitizerNoticeTime);
    // Nothing at the edited time.
    EXPECT_FALSE(waitUntil([&] { return watch.seen().size() > 2; },
                           timeUntil(edited.start + std::chrono::seconds(1) + sanitizerNoticeTime)));
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() >= 2; }));
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"任务部署完成！", "开会 first"}));
}

TEST_F(ReminderTest, AnInvalidTimeGivesTheConfirmationAndNothingElse) {
    Window panel = screen.waitForPanel();
    // A time a few seconds ahead with the wrong separators: read as a time, it would fall due here.
    // Pressed after that second, it would fall due tomorrow and the test would show nothing.
    Moment target = secondsFromNow(5, "%H.%M.%S");
    screen.typeInto(panel, true, target.text);
    screen.clickButton(panel);
    ASSERT_LT(SystemClock::now(), target.start) << "the press came after the second the text names";
    EXPECT_EQ(waitForCountdownsFrom(2, 1, std::chrono::seconds(3)).size(), 1u);
    // Past the second the text names, by more than a reminder may be late.
    EXPECT_TRUE(
        waitForCountdownsFrom(9, 1, timeUntil(target.start + std::chrono::seconds(1) + sanitizerNoticeTime)).empty());
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace tixing::testing
