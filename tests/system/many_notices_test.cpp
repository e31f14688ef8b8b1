#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/notice_watch.h"
#include "tests/system/program.h"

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

// Every notice has a thread, a countdown thread, a speech thread and an X connection of its own;
// a hundred at once stay well inside what the X server lets connect (256 clients), and nothing of
// them may be left once they have closed.
TEST(ManyNotices, AHundredQuickPressesGiveAHundredConfirmationsThenAHundredRemindersAllOpenAtOnce) {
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

    ASSERT_TRUE(watch.waitUntilGone(2 * presses, timeUntil(due.start + 20s))) << watch.seen().size() << " notices seen";
    std::vector<SeenNotice> confirmations, reminders;
    for (const SeenNotice& notice : watch.seen()) {
        (notice.cameAt < due.start ? confirmations : reminders).push_back(notice);
    }
    EXPECT_EQ(confirmations.size(), static_cast<std::size_t>(presses));
    for (const SeenNotice& confirmation : confirmations) EXPECT_TRUE(countedDown(confirmation, 3));
    ASSERT_EQ(reminders.size(), static_cast<std::size_t>(presses));
    double latest = -1;
    for (const SeenNotice& reminder : reminders) {
        EXPECT_TRUE(countedDown(reminder, 10));
        // All begin their countdowns in their second; the window manager then frames them one at a
        // time, so the last may come on screen a second or more later than the first.
        double began = secondsBetween(due.start, countdownBegan(reminder, 10));
        EXPECT_GT(began, -0.1);
        EXPECT_LT(began, 1.0 + sanitizerNoticeSeconds);
        latest = std::max(latest, began);
    }
    // The figure the allowance of an instrumented build is measured by.
    std::printf("the last of %d reminders began its countdown %.3f s into its second\n", presses, latest);
    auto lastCame = std::ranges::max(reminders, {}, &SeenNotice::cameAt).cameAt;
    auto firstGone = *std::ranges::min(reminders, {}, &SeenNotice::goneAt).goneAt;
    EXPECT_LT(lastCame, firstGone) << "the reminders were not all open at once";

    // A notice's threads end a little after its window.
    EXPECT_TRUE(waitUntil(
        [&] { return program.threadCount() == threadsWithPanel && program.openFileCount() == filesWithPanel; }, 10s))
        << program.threadCount() << " threads, " << threadsWithPanel << " with the panel alone; "
        << program.openFileCount() << " open files, " << filesWithPanel << " with the panel alone";
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace tixing::testing
