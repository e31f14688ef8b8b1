#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/window/text/text.h"
#include "services/function.h"
#include "tests/support/speech_off.h"
#include "tests/support/waiting_reminders.h"
#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"
#include "ui/interface.h"

namespace tixing::testing {
namespace {

using SystemClock = std::chrono::system_clock;

// The panel as the program's main builds it, with its menu.
WindowOnThread::BuiltBy panelWithMenu() {
    return {[](const auto& built) {
        Interface window(200, 100);
        auto [x, y] = window.getCornerPos();
        window.preConfig(x, y);
        window.drawInput();
        window.rightKey();
        built(*window.root);
        window.endConfig();
    }};
}

std::tm localTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

bool sameDate(std::time_t one, std::time_t other) {
    const std::tm a = localTime(one);
    const std::tm b = localTime(other);
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

// The width of a menu whose widest row is this item's: its text, padded by 12 pixels on either side
// inside a border of one, as the window layer draws a menu at 96 dpi.
int menuWidthFor(const std::string& item) {
    const platform::window::TextContext context(96);
    return platform::window::TextLine(context.get(), platform::window::Font{"微软雅黑", 10}, item).size().width +
           2 * 12 + 2;
}

// The menu's width tells which text its one reminder's item has: "明天 " makes it some 30 pixels
// wider, and both forms are measured here as the menu lays them out.
TEST(PanelMenu, ListsAReminderSetASecondInThePastAsTomorrowsAndOneDueInAMinuteAsItIs) {
    keepSpeechOffTheNetwork();
    XProbe probe;
    WindowOnThread panel(panelWithMenu());
    ASSERT_TRUE(probe.waitFor("the panel on screen", [&] { return probe.viewable(panel.xWindow()); }));
    const Function function;

    for (const int secondsAhead : {-1, 60}) {
        const std::time_t set = SystemClock::to_time_t(SystemClock::now());
        const std::time_t firesAt = set + secondsAhead;
        // Past today, it falls due at that time tomorrow: on the next calendar day unless the time
        // just past is yesterday's, a second before midnight.
        const bool tomorrow = secondsAhead < 0 ? sameDate(firesAt, set) : !sameDate(firesAt, set);
        const std::string shown = " " + timeTextAt(firesAt) + " 喝水";
        const std::string expected = (tomorrow ? "取消 明天" : "取消") + shown;
        const int widthExpected = menuWidthFor(expected);
        ASSERT_GT(std::abs(menuWidthFor("取消 明天" + shown) - menuWidthFor("取消" + shown)), 10);

        function.openPlan("喝水", timeTextAt(firesAt));
        const auto before = probe.overrideRedirectWindows();
        const Geometry at = probe.geometry(panel.xWindow());
        probe.click(3, at.x + 70, at.y + 50);
        Window menu = None;
        ASSERT_TRUE(probe.waitFor("the menu to come up", [&] {
            for (Window window : probe.overrideRedirectWindows()) {
                if (std::find(before.begin(), before.end(), window) == before.end()) menu = window;
            }
            return menu != None;
        }));
        const int width = probe.geometry(menu).width;
        if (!sameDate(SystemClock::to_time_t(SystemClock::now()), set)) {
            GTEST_SKIP() << "midnight came while the menu was posted: which day is tomorrow changed";
        }
        EXPECT_NEAR(width, widthExpected, 3) << "not listed as \"" << expected << "\"";
        ASSERT_TRUE(probe.waitFor(
            "the menu to hold the pointer", [&] { return probe.pointerHeldByAnother(); }, 5s, 5ms));
        if (tomorrow) saveScreenshot("menu-tomorrow");
        probe.key("Escape");
        ASSERT_TRUE(probe.waitFor("the menu to go", [&] { return !probe.viewable(menu); }));
        for (const WaitingPlan& plan : function.waitingPlans()) function.cancelPlan(plan.id);
    }
}

}  // namespace
}  // namespace tixing::testing
