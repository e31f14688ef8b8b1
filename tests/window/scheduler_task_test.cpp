#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/tasks.h"
#include "services/function.h"
#include "services/plan_registry.h"
#include "services/scheduled_plan.h"
#include "tests/support/speech_off.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {
namespace {

// The scheduler task's body on a clock of the test's, in its reminder's second: it starts the
// reminder's notice, of ten seconds, and returns without waiting for it. Its own process under
// ctest: the stop that takes the notice down at the end reaches no other test.
TEST(OpenPlanThread, InItsSecondStartsTheRemindersTenSecondNoticeAndReturns) {
    keepSpeechOffTheNetwork();
    XProbe probe;
    PlanRegistry registry;
    SteppedClock clock(seconds(at(10, 0, 0)) + 300ms);
    auto plan = ScheduledPlan::enter(registry, clock, "喝水", "10:00:00");
    ASSERT_TRUE(plan);

    const auto started = std::chrono::steady_clock::now();
    Function().openPlanThread("喝水", std::move(*plan));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it waited for its notice";
    EXPECT_TRUE(registry.waiting(clock.now()).empty());

    // The notice, counting down from 9 seconds.
    EXPECT_TRUE(probe.waitFor("a notice of ten seconds", [&] {
        for (Window window : probe.windowsOf(getpid())) {
            const Geometry geometry = probe.geometry(window);
            if (geometry.width == 600 && geometry.height == 50 && probe.title(window) == "9秒后自动关闭!") return true;
        }
        return false;
    }));

    platform::requestStop();
    EXPECT_TRUE(waitUntil([] { return platform::liveTasks() == 0; }));
}

}  // namespace
}  // namespace tixing::testing
