#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <string>
#include <memory>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/notice_watch.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

// After GoogleTest's headers: Xlib's Bool is a macro that breaks them.
#include <X11/Xlib.h>

namespace tixing::testing {
namespace {

using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr int presses = 100;
// Far enough ahead that every press is done before the reminders fall due, so that all of them
// are for the same second: a hundred presses took over 7 s on two cores shared with builds.
constexpr int dueInSeconds = 15;

double secondsBetween(SystemClock::time_point from, SystemClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Every notice has a thread, a countdown thread, a speech thread and an X connection of its own,
// and nothing of them may be left once they have closed. The program lets 64 notices hold
// connections at once, a quarter of what the X server lets connect (256 clients): the reminders
// beyond them wait their turn and come, whole, as soon as the first have gone.
TEST(ManyNotices, AHundredQuickPressesGiveAHundredConfirmationsThenAHundredRemindersSixtyFourAtOnceAndTheRestInTurn) {
    constexpr std::size_t heldAtOnce = 64;
    Program program;
    Screen screen{program};
    Window panel = screen.waitForPanel();
    Moment due = secondsFromNow(dueInSeconds);
    screen.typeInto(panel, true, due.text);
    // Answered, so the panel has settled: the input method it opens once mapped reads files then.
    ASSERT_EQ(screen.copyField(panel, true), due.text);
    const std::size_t threadsWithPanel = program.threadCount();
    const std::size_t filesWithPanel = program.openFileCount();

    NoticeWatch watch(program.pid());
    for (int i = 0; i < presses; ++i) screen.clickButton(panel);
    ASSERT_LT(SystemClock::now(), due.start) << "the presses ran into the reminders' second";

    // On, if not, to tell whether confirmations or reminders were missing.
    EXPECT_TRUE(watch.waitUntilGone(2 * presses, timeUntil(due.start + 30s))) << watch.seen().size() << " notices seen";
    std::vector<SeenNotice> confirmations, reminders;
    for (const SeenNotice& notice : watch.seen()) {
        (notice.cameAt < due.start ? confirmations : reminders).push_back(notice);
    }
    EXPECT_EQ(confirmations.size(), static_cast<std::size_t>(presses));
    for (const SeenNotice& confirmation : confirmations) {
        EXPECT_TRUE(countedDown(confirmation, 3, amongCrowdingNotices));
    }
    ASSERT_EQ(reminders.size(), static_cast<std::size_t>(presses));
    std::ranges::sort(reminders, {}, [](const SeenNotice& notice) { return countdownBegan(notice, 10); });
    double latest = -1;
    for (std::size_t i = 0; i < reminders.size(); ++i) {
        EXPECT_TRUE(countedDown(reminders[i], 10, amongCrowdingNotices));
        // The first begin their countdowns in their second; the window manager then frames them
        // one at a time, so the last may come on screen a second or more later than the first.
        const double began = secondsBetween(due.start, countdownBegan(reminders[i], 10));
        if (i < heldAtOnce) {
            EXPECT_GT(began, -0.1) << i;
            EXPECT_LT(began, 1.0 + sanitizerNoticeSeconds) << i;
            latest = std::max(latest, began);
            continue;
        }
        // The others begin theirs as those go, each when one has counted down: the one that
        // began as many places before it, in the order they began. Each beginning is seen when its
        // title reaches the watch, which may be later for the one before: with 64 counting down at
        // once, a plain build on two cores passes a title on up to 0.3 s after it was set, and an
        // instrumented build later still.
        const double slotFreed = secondsBetween(due.start, countdownBegan(reminders[i - heldAtOnce], 10)) + 10;
        EXPECT_GT(began, slotFreed - 0.3 - sanitizerNoticeSeconds) << i;
        EXPECT_LT(began, slotFreed + 1.0 + sanitizerNoticeSeconds) << i;
    }
    // The figure the allowance of an instrumented build is measured by.
    std::printf("the last of the first %zu reminders began its countdown %.3f s into its second\n", heldAtOnce, latest);
    EXPECT_EQ(mostAtOnce(reminders), heldAtOnce);

    // A notice's threads end a little after its window. No more than with the panel alone, not
    // as many: the thread that loaded the fonts for the panel's start may not have ended when those
    // were counted, on a busy machine.
    EXPECT_TRUE(waitUntil(
        [&] { return program.threadCount() <= threadsWithPanel && program.openFileCount() <= filesWithPanel; }, 10s))
        << program.threadCount() << " threads, " << threadsWithPanel << " with the panel alone; "
        << program.openFileCount() << " open files, " << filesWithPanel << " with the panel alone";
    EXPECT_TRUE(program.running());
}

// Each notice holds an X connection of its own while it is open, and only so many may be held at
// once (here 10, lowered for the test): the others wait their turn and come as soon as one has
// gone, late but whole, and spoken when they come.
TEST(ManyNotices, EightyNoticesWithRoomForTenAtOnceComeInTurnEachWholeAndSpoken) {
    constexpr int notices = 80;
    constexpr std::size_t connections = 10;
    SpeechService speech;
    auto settings = speech.settings();
    settings["TIXING_TEST_NOTICE_CONNECTIONS"] = std::to_string(connections);
    Program program{settings};
    Screen screen{program};
    // Each press gives a notice of 3 s, "时间格式错误！", and starts no reminder.
    Window panel = screen.waitForPanelWithoutReminders();
    NoticeWatch watch(program.pid());
    for (int i = 0; i < notices; ++i) screen.clickButton(panel);

    // Eight turns of three seconds after the presses, each turn longer by the time its notices take
    // to come on screen, which a loaded machine or an instrumented build stretches. On if not, to
    // hear whether the missing ones were spoken, and so shown.
    EXPECT_TRUE(watch.waitUntilGone(notices, 90s)) << watch.seen().size() << " notices seen";
    const std::vector<SeenNotice> seen = watch.seen();
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(notices));
    for (const SeenNotice& notice : seen) EXPECT_TRUE(countedDown(notice, 3));
    EXPECT_LE(mostAtOnce(seen), connections);
    EXPECT_GE(mostAtOnce(seen), connections / 2) << "the notices came one at a time, not in turns";
    EXPECT_TRUE(waitUntil([&] { return speech.texts().size() >= static_cast<std::size_t>(notices); }, 10s))
        << speech.texts().size() << " spoken";
    EXPECT_EQ(speech.texts(), std::vector<std::string>(notices, "时间格式错误！"));
    EXPECT_TRUE(program.running());
}

// Connections to the X server held by the test, as other programs hold theirs.
class OtherClients {
public:
    // Connects until the server refuses: it then has room for none more.
    void fillTheServer() {
        while (Display* display = XOpenDisplay(nullptr)) held_.emplace_back(display);
    }
    void leave(std::size_t count) { held_.resize(held_.size() > count ? held_.size() - count : 0); }

private:
    struct Close {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::vector<std::unique_ptr<Display, Close>> held_;
};

// A notice the X server refuses for want of room (other programs hold every connection it allows)
// tries again, and comes, whole and spoken, once a client has left.
TEST(ManyNotices, ANoticeTheServerHasNoRoomForComesWholeOnceAnotherClientLeaves) {
    SpeechService speech;
    Program program{speech.settings()};
    Screen screen{program};
    Window panel = screen.waitForPanelWithoutReminders();
    NoticeWatch watch(program.pid());
    OtherClients others;
    others.fillTheServer();
    screen.clickButton(panel);
    ASSERT_TRUE(waitUntil([&] { return program.output().find("Maximum number of clients") != std::string::npos; }))
        << "the notice's connection was not refused: " << program.output();
    EXPECT_TRUE(watch.seen().empty());
    const auto left = SystemClock::now();
    others.leave(8);

    // It tries again every second.
    const auto seen = watch.waitUntilCome(1, 3s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LT(secondsBetween(left, seen[0].cameAt), 1.5 + sanitizerNoticeSeconds);
    ASSERT_TRUE(watch.waitUntilGone(1, 5s));
    expectCountdown(watch.seen()[0], 3);
    EXPECT_TRUE(waitUntil([&] { return !speech.texts().empty(); }));
    EXPECT_EQ(speech.texts(), std::vector<std::string>{"时间格式错误！"});
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace tixing::testing
