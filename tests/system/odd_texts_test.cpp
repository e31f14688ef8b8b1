#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/selection_owner.h"
#include "tests/support/notice_watch.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

// Ten characters a piece; the text field keeps the first 2 048 characters of a longer text.
std::string repeated(int times, std::string_view tail = "") {
    std::string text;
    for (int i = 0; i < times; ++i) text += "提醒事项 long ";
    return text += tail;
}

struct OddText {
    const char* name;
    std::string pasted;
    std::string held;  // what the field makes of it
};

// Texts a user may paste into a reminder from elsewhere: each must reach its notice, which shows
// and closes like any other, and leave the program healthy.
TEST(OddTexts, PastedIntoAReminderEachShowsInItsSecondCountsDownAndCloses) {
    const std::vector<OddText> texts = {
        {"ten_thousand_characters", repeated(1000), repeated(204, "提醒事项 lon")},
        // Control characters would widen or split the one line: the field drops them.
        {"tabs", "\t制表符\tand\ttabs\t", "制表符andtabs"},
        {"emoji", "⏰ 开会 🎉 👍🏽 👨‍👩‍👧", "⏰ 开会 🎉 👍🏽 👨‍👩‍👧"},
        {"right_to_left_with_chinese", "提醒 مرحبا بالعالم 与 שלום עולם 结束", "提醒 مرحبا بالعالم 与 שלום עולם 结束"},
    };
    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
    Window panel = screen.waitForPanel();
    NoticeWatch watch(program.pid());

    // One reminder per text, each due in a second of its own, so that every notice is known by the
    // second it came in; all after the last press, so that the notices seen after each press are the
    // confirmations alone.
    std::vector<Moment> dues;
    for (std::size_t i = 0; i < texts.size(); ++i) dues.push_back(secondsFromNow(static_cast<int>(5 + i)));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        {
            SelectionOwner clipboard("CLIPBOARD", texts[i].pasted);
            screen.clickTextField(panel);
            probe.key("a", "Control_L");
            probe.key("v", "Control_L");
            ASSERT_TRUE(waitUntil([&] { return clipboard.handedOver() > 0; }));
        }
        EXPECT_EQ(screen.copyField(panel, false), texts[i].held);
        screen.typeInto(panel, true, dues[i].text);
        screen.clickButton(panel);
        ASSERT_EQ(watch.waitUntilCome(i + 1, 5s).size(), i + 1);
    }
    ASSERT_LT(SystemClock::now(), dues.front().start) << "the presses ran into the reminders' seconds";

    // A reminder counts down from 9, a confirmation from 2.
    auto reminderIn = [](const std::vector<SeenNotice>& seen, const Moment& due) -> std::optional<SeenNotice> {
        for (const SeenNotice& notice : seen) {
            bool inSecond = notice.cameAt >= due.start && notice.cameAt < due.start + 1s;
            if (inSecond && !notice.titles.empty() && notice.titles.front().text == countdownTitles(10).front())
                return notice;
        }
        return std::nullopt;
    };
    // Screenshots, once every reminder has come and the confirmations have gone: every notice opens
    // at the same place, so each reminder in turn is brought to the front, and shows once it has
    // painted its black label over the grey the server exposes.
    auto allRemindersUp = [&](const std::vector<SeenNotice>& seen) {
        std::size_t confirmationsGone = 0;
        for (const SeenNotice& notice : seen) {
            bool confirmation = !notice.titles.empty() && notice.titles.front().text == countdownTitles(3).front();
            if (confirmation && notice.goneAt) ++confirmationsGone;
        }
        return confirmationsGone == texts.size() &&
               std::ranges::all_of(dues, [&](const Moment& due) { return reminderIn(seen, due).has_value(); });
    };
    if (watch.waitUntilSeen(allRemindersUp, timeUntil(dues.back().start + 4s))) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto reminder = reminderIn(watch.seen(), dues[i]);
            Geometry at = probe.geometry(reminder->window);
            if (probe.activateByWindowManager(reminder->window) &&
                waitUntil([&] { return probe.screenPixel(at.x + 1, at.y + 1) == 0x000000; }, 1s)) {
                saveScreenshot("reminder_" + std::string(texts[i].name));
            }
        }
    }
    ASSERT_TRUE(watch.waitUntilGone(2 * texts.size(), timeUntil(dues.back().start + 15s)));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        auto reminder = reminderIn(watch.seen(), dues[i]);
        ASSERT_TRUE(reminder) << "no notice in its second";
        EXPECT_TRUE(countedDown(*reminder, 10));
    }

    screen.quit(panel);
    auto status = program.waitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace tixing::testing
