/*
 * Runs the countdown against a real window that lives on a thread of its own, and checks the ways
 * it can end early: nothing to count, a window already destroyed, and a stop in the middle. The
 * refresh call blocks until the countdown is over, so the time it takes tells an early end from a
 * second waited out. Times come from the steady clock, which changes to the wall clock don't
 * touch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/tasks.h"

#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"
#include "ui/interface.h"

namespace tixing::testing {
namespace {

using platform::window::Root;

// The countdown driven from a thread of its own, as autoClose starts it.
TEST(Countdown, ADurationOfZeroOrLessSetsNoTitleAndClosesAtOnce) {
    for (int duration : {0, -3}) {
        std::string titleSeen = "unset";
        // Each duration gets a new window, since the countdown closes the one it is given.
        WindowOnThread window([](Root& root) { root.setFixedGeometry({100, 100, 600, 50}); });
        XProbe probe;
        ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));
        auto started = std::chrono::steady_clock::now();
        Interface::refresh(window.sharedDispatcher(), window.root(), duration);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(waitUntil([&] { return window.ended(); })) << duration;
        // Without the one-second waits that titles bring, it is over well within one.
        EXPECT_LT(took, std::chrono::seconds(1)) << duration;
        EXPECT_EQ(probe.title(window.xWindow()), "") << duration;
    }
}

TEST(Countdown, EndsQuietlyWhenItsWindowIsAlreadyGone) {
    WindowOnThread window([](Root& root) { root.setFixedGeometry({100, 100, 600, 50}); });
    auto dispatcher = window.sharedDispatcher();
    // The work runs on the window's thread and the call waits for it, so the window is gone before
    // the countdown starts.
    ASSERT_TRUE(dispatcher->call([&] { window.root().destroy(); }));
    auto started = std::chrono::steady_clock::now();
    // With 10 seconds to count, a countdown that went on regardless would overrun the limit below.
    Interface::refresh(dispatcher, window.root(), 10);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// Each test is a process of its own under ctest, so the stop reaches no other test.
TEST(Countdown, AStopTakesTheNoticeDownAtOnce) {
    WindowOnThread window([](Root& root) { root.setFixedGeometry({100, 100, 600, 50}); });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));
    // On a second thread, because this one has to watch the title and ask for the stop meanwhile.
    std::thread countdown([&] { Interface::refresh(window.sharedDispatcher(), window.root(), 10); });
    // Seeing this title proves that the countdown is under way, so the stop meets it in the middle
    // and not before its start.
    ASSERT_TRUE(probe.waitFor("the title \"9秒后自动关闭!\" on window.xWindow()",
                              [&] { return probe.title(window.xWindow()) == "9秒后自动关闭!"; }));
    auto started = std::chrono::steady_clock::now();
    platform::requestStop();
    countdown.join();
    // The limit is below the one second between titles, so a wait that ignored the stop would
    // show.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900))
        << "the countdown waited out its second";
    EXPECT_TRUE(waitUntil([&] { return window.ended(); }));
}

}  // namespace
}  // namespace tixing::testing
