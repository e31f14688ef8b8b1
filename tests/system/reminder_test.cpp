#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <optional>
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
        probe.heard(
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
    EXPECT_LT(std::chrono::duration<double>(SystemClock::now() - target.start).count(), 1.0 + sanitizerNoticeSeconds);
}

// The same time of day as a Chinese input method types it: full-width digits and colons.
std::string fullWidth(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) {
        // U+FF10 to U+FF19 and U+FF1A are EF BC 90 to EF BC 9A in UTF-8.
        const char last = c == ':' ? '\x9A' : static_cast<char>('\x90' + (c - '0'));
        wide += "\xEF\xBC";
        wide += last;
    }
    return wide;
}

// A program whose every notice is spoken through the double, and watched from its first.
class SpokenReminder : public ::testing::Test {
protected:
    SpeechService service;
    Program program{service.settings()};
    Screen screen{program};
    Window panel = screen.waitForPanel();
    NoticeWatch watch{program.pid()};
};

TEST_F(SpokenReminder, AnInvalidTimeIsAnsweredWithAnErrorNoticeAndStartsNoReminder) {
    // Times due within seconds, each spoiled: read as times, they would fall due during the test.
    const Moment due = secondsFromNow(3);
    const std::vector<std::string> invalid = {
        secondsFromNow(3, "%H.%M.%S").text, secondsFromNow(3, "%H:%M").text, due.text + "x", due.text + " ", "24:00:00",
    };
    for (const std::string& time : invalid) {
        screen.typeInto(panel, true, time);
        screen.clickButton(panel);
    }
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() >= invalid.size(); }, 10s));
    EXPECT_EQ(service.texts(), std::vector<std::string>(invalid.size(), "时间格式错误！"));
    // Each answer is a notice of its own that counts down like the confirmation; no reminder comes,
    // up to a second past the one the times were spoiled from.
    ASSERT_TRUE(watch.waitUntilGone(invalid.size(), 10s));
    EXPECT_FALSE(watch.waitUntilSeen([&](const std::vector<SeenNotice>& all) { return all.size() > invalid.size(); },
                                     timeUntil(due.start + 1s)));
    const std::vector<SeenNotice> seen = watch.seen();
    EXPECT_EQ(seen.size(), invalid.size());
    for (const SeenNotice& notice : seen) EXPECT_TRUE(countedDown(notice, 3));
    EXPECT_TRUE(program.running());
}

TEST_F(SpokenReminder, AFullWidthTimeIsConfirmedAndFiresInItsSecond) {
    const Moment due = secondsFromNow(4);
    screen.typeInto(panel, false, "喝水");
    screen.typeInto(panel, true, fullWidth(due.text));
    screen.clickButton(panel);
    std::optional<SeenNotice> reminder;
    ASSERT_TRUE(watch.waitUntilSeen(
        [&](const std::vector<SeenNotice>& seen) {
            for (const SeenNotice& notice : seen) {
                if (!notice.titles.empty() && notice.titles.front().text == countdownTitles(10).front()) {
                    reminder = notice;
                }
            }
            return reminder.has_value();
        },
        timeUntil(due.start + 2s)));
    const double late = std::chrono::duration<double>(reminder->cameAt - due.start).count();
    EXPECT_GE(late, 0.0) << "opened before its second";
    EXPECT_LT(late, 0.5) << "opened " << late << " s after its second began";
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() >= 2; }, 5s));
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"任务部署完成！", "喝水"}));
}

// A reminder is what the fields held at its press: editing them while it waits changes nothing of it.
TEST_F(SpokenReminder, TakesTheFieldsAsTheyWereAtThePress) {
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
    EXPECT_FALSE(watch.waitUntilSeen([](const std::vector<SeenNotice>& all) { return all.size() > 2; },
                                     timeUntil(edited.start + std::chrono::seconds(1) + sanitizerNoticeTime)));
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() >= 2; }));
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"任务部署完成！", "开会 first"}));
}

}  // namespace
}  // namespace tixing::testing
