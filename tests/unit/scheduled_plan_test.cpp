/*
 * Runs scheduled plans on a SteppedClock that the tests move by hand, to check when each falls
 * due, what ends its wait early and how the registry lists it meanwhile. enter() puts a reminder
 * into a PlanRegistry and returns the plan, whose waitUntilDue() polls the clock and answers true
 * if it fell due, false if it was cancelled or the program stopped. The clock's callback runs at
 * its wakes and can step the time, cancel a plan or, by returning false, stop the program. One
 * test reads the real machine clock instead.
 */
#include "services/scheduled_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/stepped_clock.h"

namespace tixing {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Added to at(), it gives the same time of day on the next day, as seconds count on past midnight.
constexpr std::int64_t day = secondsPerDay;
using testing::at;
using testing::seconds;
using testing::SteppedClock;

TEST(ScheduledPlan, FallsDueInItsSecondOrAtOnceLateAndKeepsPollingWhenTheClockGoesBack) {
    struct Case {
        const char* name;
        nanoseconds start;
        const char* timeText;
        SteppedClock::AtWake atWake;
        // The second the clock shows when the wait returns, which is later than timeText if the
        // clock jumped over it: 10:00:03 with a 10 s step at about 10:00:00.5 fires at 10:00:10.
        std::int64_t firesAtSecond;
    };
    // Steps the clock once, at one wake.
    auto stepAt = [](int wake, nanoseconds by) {
        // Captures copies, since stepAt's arguments are gone when the clock calls this. now is the
        // number of the wake, not a time.
        return [wake, by](SteppedClock& clock, int now) {
            if (now == wake) clock.step(by);
            return true;
        };
    };
    const Case cases[] = {
        {"its own second, at the first poll in it", seconds(at(10, 0, 0)) + 50ms, "10:00:03", {}, at(10, 0, 3)},
        {"the current second, at once", seconds(at(10, 0, 5)) + 900ms, "10:00:05", {}, at(10, 0, 5)},
        {"a poll held up across the second", seconds(at(10, 0, 0)) + 50ms, "10:00:03", stepAt(5, 10s), at(10, 0, 10)},
        {"the clock set forward an hour across it", seconds(at(10, 0, 0)), "10:00:03", stepAt(1, 1h), at(11, 0, 0)},
        {"a suspend of two days", seconds(at(10, 0, 0)), "10:00:03", stepAt(1, seconds(2 * day)),
         at(10, 0, 0) + 2 * day},
        {"across midnight, held up", seconds(at(23, 59, 58)), "0:0:1", stepAt(3, 5s), at(0, 0, 3) + day},
        {"the clock set back an hour and a little", seconds(at(10, 0, 0)), "10:00:05", stepAt(20, -(1h + 37ms)),
         at(10, 0, 5)},
        {"the clock set back past midnight", seconds(at(0, 0, 2)), "0:0:4", stepAt(1, -5s), at(0, 0, 4)},
        {"the clock set back before a time just past, that day", seconds(at(10, 31, 0)), "10:30:00", stepAt(1, -31min),
         at(10, 30, 0)},
        {"a time just past, the next day", seconds(at(10, 0, 6)), "10:00:05", stepAt(1, seconds(day - 3)),
         at(10, 0, 5) + day},
    };
    for (const Case& c : cases) {
        // Registry and clock are declared before the plan so that they outlive it: the plan takes
        // its reminder out of the registry when it is destroyed.
        PlanRegistry registry;
        SteppedClock clock(c.start, c.atWake);
        auto plan = ScheduledPlan::enter(registry, clock, "text", c.timeText);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_TRUE(plan->waitUntilDue()) << c.name;
        EXPECT_EQ(clock.second(), c.firesAtSecond) << c.name;
        // A poll at least every tenth of a second, on time, however the wall clock moved.
        EXPECT_LE(clock.longestWait, 100500us) << c.name;
        EXPECT_EQ(clock.misalignedWakes, 0) << c.name;
    }
}

TEST(ScheduledPlan, TheFirstPollInTheTargetSecondRunsJustAfterItBegins) {
    PlanRegistry registry;
    SteppedClock clock(seconds(at(10, 0, 0)) + 42ms);
    auto plan = ScheduledPlan::enter(registry, clock, "text", "10:00:01");
    ASSERT_TRUE(plan->waitUntilDue());
    EXPECT_EQ(clock.now().intoSecond, 500us);
    // From 42 ms, waits that end half a millisecond after each tenth of a second wake at 100.5 ms,
    // 200.5 ms and so on; the tenth wake is at 1000.5 ms, the first inside 10:00:01.
    EXPECT_EQ(clock.wakes, 10);
}

TEST(ScheduledPlan, AnInvalidTimeEntersNothing) {
    PlanRegistry registry;
    SteppedClock clock(seconds(at(10, 0, 0)));
    EXPECT_FALSE(ScheduledPlan::enter(registry, clock, "text", "8.00.00"));
    EXPECT_TRUE(registry.waiting(clock.now()).empty());
}

TEST(ScheduledPlan, AStopEndsTheWaitAndTheReminderLeavesTheRegistryWithItsTask) {
    PlanRegistry registry;
    SteppedClock clock(seconds(at(10, 0, 0)), [](SteppedClock&, int wake) { return wake < 3; });
    {
        auto plan = ScheduledPlan::enter(registry, clock, "text", "11:00:00");
        EXPECT_FALSE(plan->waitUntilDue());
        EXPECT_EQ(clock.wakes, 3);
        // A stop, unlike a cancel or a firing, leaves the reminder listed until the plan itself is
        // destroyed at the end of the block.
        EXPECT_EQ(registry.waiting(clock.now()).size(), 1u) << "still listed while its task lasts";
    }
    EXPECT_TRUE(registry.waiting(clock.now()).empty());
}

TEST(MachineClock, ReadsTheLocalClockFaceAsSecondsCountedOn) {
    const char* zone = std::getenv("TZ");
    // A copy, because setenv may invalidate what getenv returned; nullopt records that TZ was not
    // set, so that it can be unset again.
    const std::optional<std::string> saved = zone ? std::optional<std::string>(zone) : std::nullopt;
    // Eight hours east of UTC, without daylight-saving time, and needing no time-zone files.
    setenv("TZ", "CST-8", 1);
    tzset();
    // The two time() calls bracket the reading, so the check holds even if a new second begins
    // between them.
    const std::int64_t before = std::time(nullptr);
    const ClockReading reading = machineClock().now();
    const std::int64_t after = std::time(nullptr);
    // Put back so that later tests in this process run in the zone they started with.
    saved ? setenv("TZ", saved->c_str(), 1) : unsetenv("TZ");
    tzset();
    // time() reads a coarse copy of the clock that may lag by a tick.
    EXPECT_GE(reading.localSecond, before + 8 * 3600);
    EXPECT_LE(reading.localSecond, after + 8 * 3600 + 1);
    EXPECT_GE(reading.intoSecond, 0ns);
    EXPECT_LT(reading.intoSecond, 1s);
}

// Reminders entered on one clock. Each wait for one of them is a single poll: the clock stops it
// at its first sleep.
struct Reminders {
    // waitUntilDue() therefore returns true if the reminder is due at the first poll, and false
    // otherwise.
    explicit Reminders(nanoseconds start) : clock(start, [](SteppedClock&, int) { return false; }) {}

    // timeText must be a valid time of day, since the optional is dereferenced at once. The plan
    // is kept in plans, as its reminder would leave the registry with it.
    PlanId enter(const std::string& text, const std::string& timeText) {
        plans.push_back(*ScheduledPlan::enter(registry, clock, text, timeText));
        return plans.back().id();
    }

    PlanRegistry registry;
    SteppedClock clock;
    std::vector<ScheduledPlan> plans;
};

// As the menu lists them, on the reminders' clock now.
std::vector<std::string> listed(const Reminders& reminders) {
    std::vector<std::string> items;
    for (const WaitingPlan& plan : reminders.registry.waiting(reminders.clock.now())) {
        // firesAt is padded to two digits whatever was entered: "0:0:30" entered at 23:59:59 is
        // listed as "明天 00:00:30 text".
        items.push_back((plan.tomorrow ? "明天 " : "") + plan.firesAt + " " + plan.text);
    }
    return items;
}

TEST(WaitingPlans, ListsTheOneDueFirstAtTheTopAsItWillFireAndFollowTheClockSetBack) {
    Reminders reminders(seconds(at(10, 31, 0)));
    reminders.enter("tomorrow", "10:30:00");
    reminders.enter("noon", "12:00:00");
    reminders.enter("soon", " 10:31:5");
    reminders.enter("noon too", "12:0:0");
    // At 10:31:00 the time 10:30:00 has passed and means tomorrow, so it comes last; the two for
    // noon keep the order of entry.
    EXPECT_EQ(listed(reminders), (std::vector<std::string>{"10:31:05 soon", "12:00:00 noon", "12:00:00 noon too",
                                                           "明天 10:30:00 tomorrow"}));

    // Set back to 10:00, the clock shows 10:30 again today: from its next poll on, "tomorrow" is
    // due first.
    reminders.clock.step(-31min);
    // false because 10:30:00 is still half an hour off; the poll itself is what moves the due
    // second from tomorrow to today.
    EXPECT_FALSE(reminders.plans.front().waitUntilDue());
    EXPECT_EQ(listed(reminders),
              (std::vector<std::string>{"10:30:00 tomorrow", "10:31:05 soon", "12:00:00 noon", "12:00:00 noon too"}));
}

TEST(WaitingPlans, SayTomorrowForOneThatFallsDueOnTheNextCalendarDayAsItsTaskWillFireIt) {
    struct Case {
        const char* name;
        nanoseconds start;
        const char* timeText;
        // The clock set forward or back once the reminder is entered. Set back, it is listed after
        // its task's next poll, which moves its due second; set forward, before that poll, which
        // fires it at once if the clock passed its second.
        nanoseconds step;
        std::vector<std::string> listed;
    };
    // The word depends on the calendar day, not on the hours left: at 00:00:00 "23:59:59" is
    // almost a day off yet today, while at 23:59:59 "0:0:30" is 31 seconds off and tomorrow.
    const Case cases[] = {
        {"one second in the past", seconds(at(10, 31, 0)), "10:30:59", 0s, {"明天 10:30:59 text"}},
        {"due in a minute", seconds(at(10, 31, 0)), "10:32:00", 0s, {"10:32:00 text"}},
        {"its own second", seconds(at(10, 31, 0)), "10:31:00", 0s, {"10:31:00 text"}},
        {"past midnight, in half a minute", seconds(at(23, 59, 59)), "0:0:30", 0s, {"明天 00:00:30 text"}},
        {"the day's last second, a second short of a day ahead",
         seconds(at(0, 0, 0)),
         "23:59:59",
         0s,
         {"23:59:59 text"}},
        {"the clock set back before a time just past", seconds(at(10, 31, 0)), "10:30:00", -31min, {"10:30:00 text"}},
        {"the clock set back across midnight", seconds(at(0, 0, 10)), "0:0:5", -20s, {"明天 00:00:05 text"}},
        {"the clock set forward past midnight, not yet to it", seconds(at(23, 0, 0)), "0:30:0", 1h, {"00:30:00 text"}},
        {"the clock set forward past midnight and past it", seconds(at(23, 0, 0)), "0:30:0", 2h, {"00:30:00 text"}},
        {"a poll held up across its second", seconds(at(10, 31, 0)), "10:31:02", 5s, {"10:31:02 text"}},
    };
    for (const Case& c : cases) {
        Reminders reminders(c.start);
        reminders.enter("text", c.timeText);
        reminders.clock.step(c.step);
        if (c.step < 0s) {
            EXPECT_FALSE(reminders.plans.front().waitUntilDue()) << c.name;
        }
        EXPECT_EQ(listed(reminders), c.listed) << c.name;
    }
}

TEST(WaitingPlans, CancellingOneAmongAThousandLeavesTheOthersToFire) {
    Reminders reminders(seconds(at(9, 0, 0)));
    std::vector<PlanId> ids;
    for (int i = 0; i < 1000; ++i) {
        // A thousand reminders share sixty seconds: number 517 falls at 10:00:37 (517 % 60 = 37)
        // together with sixteen others, so a cancel has to go by id and not by time.
        ids.push_back(reminders.enter("reminder " + std::to_string(i), "10:00:" + std::to_string(i % 60)));
    }
    const PlanId cancelled = ids[517];
    EXPECT_TRUE(reminders.registry.cancel(cancelled));
    EXPECT_FALSE(reminders.registry.cancel(cancelled)) << "a second cancel finds nothing to cancel";
    const auto waiting = reminders.registry.waiting(reminders.clock.now());
    ASSERT_EQ(waiting.size(), 999u);
    for (const WaitingPlan& plan : waiting) EXPECT_NE(plan.id, cancelled);

    // A minute on, every one of them is due. The cancelled one's wait ends without firing.
    reminders.clock.step(1h + 1min);
    for (ScheduledPlan& plan : reminders.plans) EXPECT_EQ(plan.waitUntilDue(), plan.id() != cancelled) << plan.id();
    // The plans still exist here: firing or cancelling alone took them off the list.
    EXPECT_TRUE(reminders.registry.waiting(reminders.clock.now()).empty());
}

TEST(WaitingPlans, CancellingOneOfTwoForTheSameSecondLeavesTheOther) {
    Reminders reminders(seconds(at(9, 59, 59)));
    const PlanId first = reminders.enter("first", "10:00:00");
    const PlanId second = reminders.enter("second", "10:00:00");
    EXPECT_TRUE(reminders.registry.cancel(first));
    EXPECT_EQ(listed(reminders), std::vector<std::string>{"10:00:00 second"});
    reminders.clock.step(1s);
    EXPECT_FALSE(reminders.plans[0].waitUntilDue());
    EXPECT_TRUE(reminders.plans[1].waitUntilDue());
    EXPECT_FALSE(reminders.registry.cancel(second)) << "fired already";
}

TEST(WaitingPlans, ACancelAfterItFiredDoesNothingAndOneWhileItWaitsEndsItBeforeItsSecond) {
    PlanRegistry registry;
    SteppedClock clock(seconds(at(10, 0, 0)));
    auto fired = ScheduledPlan::enter(registry, clock, "fired", "10:00:00");
    ASSERT_TRUE(fired->waitUntilDue());
    // Its task has not ended yet, and already it is neither listed nor cancelled.
    EXPECT_TRUE(registry.waiting(clock.now()).empty());
    EXPECT_FALSE(registry.cancel(fired->id()));

    // Declared before the clock whose callback reads it and filled after, since enter() needs the
    // clock; the callback reads it only during waitUntilDue().
    std::optional<ScheduledPlan> waiting;
    SteppedClock cancelsAtTheThirdWake(seconds(at(10, 0, 0)), [&](SteppedClock&, int wake) {
        if (wake == 3) {
            EXPECT_TRUE(registry.cancel(waiting->id()));
        }
        return true;
    });
    waiting = ScheduledPlan::enter(registry, cancelsAtTheThirdWake, "cancelled", "10:00:02");
    EXPECT_FALSE(waiting->waitUntilDue());
    EXPECT_EQ(cancelsAtTheThirdWake.wakes, 3) << "the wait ends at the poll that follows the cancel";
    // Three waits of about a tenth of a second leave the clock near 10:00:00.3, so the cancel
    // ended the wait, not the due time.
    EXPECT_LT(cancelsAtTheThirdWake.second(), at(10, 0, 2));
}

}  // namespace
}  // namespace tixing
