/*
 * Checks that opening a plan lists its reminder at once and gives it one task, which ends on
 * cancelling, and that a text that is no time of day does neither. The last test calls the task's
 * body, openPlanThread, directly on a SteppedClock, so that cancelling and stopping happen at a
 * chosen wake. The tests compare platform::liveTasks() with a count taken at their start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/tasks.h"
#include "services/function.h"
#include "services/plan_registry.h"
#include "services/scheduled_plan.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/waiting_reminders.h"
#include "tests/support/x_probe.h"

namespace tixing {
namespace {

using testing::at;
using testing::seconds;
using testing::SteppedClock;
using namespace std::chrono_literals;

TEST(OpenPlan, EntersTheReminderAtOnceOnATaskOfItsOwnThatEndsWhenItIsCancelled) {
    const Function function;
    const std::size_t tasksBefore = platform::liveTasks();
    // Must lie far enough ahead not to fall due while the test runs, and be written as firesAt is,
    // since the two are compared as strings.
    const std::string due = testing::timeTextHalfADayAhead();
    {
        // Temporaries that are gone before the task runs: the task must hold copies of its own.
        function.openPlan(std::string("喝水"), std::string(due));
    }
    const auto waiting = function.waitingPlans();
    ASSERT_EQ(waiting.size(), 1u) << "listed as soon as openPlan returns";
    EXPECT_EQ(waiting[0].text, "喝水");
    EXPECT_EQ(waiting[0].firesAt, due);
    EXPECT_EQ(platform::liveTasks(), tasksBefore + 1) << "one scheduler task";

    EXPECT_TRUE(function.cancelPlan(waiting[0].id));
    // The task ends some time after cancelPlan returns, so the count is waited for.
    EXPECT_TRUE(testing::waitUntil([&] { return platform::liveTasks() == tasksBefore; }))
        << "the scheduler task still runs after its reminder was cancelled";
    EXPECT_TRUE(function.waitingPlans().empty());
}

TEST(OpenPlan, ATimeThatIsNoTimeOfDayEntersNothingAndStartsNoTask) {
    const Function function;
    const std::size_t tasksBefore = platform::liveTasks();
    for (const char* timeText : {"8.00.00", "25:00:00", ""}) {
        function.openPlan("text", timeText);
        EXPECT_TRUE(function.waitingPlans().empty()) << timeText;
        EXPECT_EQ(platform::liveTasks(), tasksBefore) << timeText;
    }
}

// The body of the scheduler task on a clock of the test's: a plan that ends without falling due
// starts no notice (no task), and returns as soon as it ends.
TEST(OpenPlanThread, ReturnsWithoutANoticeWhenItsPlanIsCancelledOrTheProgramStops) {
    const Function function;
    const std::size_t tasksBefore = platform::liveTasks();

    PlanRegistry registry;
    // Empty until the plan exists: the clock is built first, and its callback reads the id only at
    // the third wake, by when it is set.
    std::optional<PlanId> id;
    SteppedClock cancelsAtTheThirdWake(seconds(at(10, 0, 0)), [&](SteppedClock&, int wake) {
        if (wake == 3) {
            EXPECT_TRUE(registry.cancel(*id));
        }
        return true;
    });
    auto cancelled = ScheduledPlan::enter(registry, cancelsAtTheThirdWake, "cancelled", "10:00:02");
    ASSERT_TRUE(cancelled);
    id = cancelled->id();
    function.openPlanThread("cancelled", std::move(*cancelled));
    EXPECT_EQ(cancelsAtTheThirdWake.wakes, 3);

    // false from the callback stands for the program stopping; the plan is an hour away, so it
    // cannot fall due first.
    SteppedClock stopsAtTheFifthWake(seconds(at(10, 0, 0)), [](SteppedClock&, int wake) { return wake < 5; });
    auto stopped = ScheduledPlan::enter(registry, stopsAtTheFifthWake, "stopped", "11:00:00");
    ASSERT_TRUE(stopped);
    function.openPlanThread("stopped", std::move(*stopped));
    EXPECT_EQ(stopsAtTheFifthWake.wakes, 5);

    // openPlanThread ran on the test's own thread, so the count needs no waiting.
    EXPECT_EQ(platform::liveTasks(), tasksBefore) << "a notice was started";
    EXPECT_TRUE(registry.waiting(stopsAtTheFifthWake.now()).empty())
        << "a plan is still listed after its task's body returned";
}

}  // namespace
}  // namespace tixing
