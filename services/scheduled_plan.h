#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/plan_clock.h"
#include "services/plan_registry.h"
#include "services/time_of_day.h"

namespace tixing {

// One reminder from the moment it is started until it falls due: entered in a registry, it waits
// on a clock, polling every tenth of the wall clock's second.
//
// It falls due when a poll finds the wall clock at its time of day, or past it since the poll
// before: a second missed while the machine slept, the process was held up or the clock was set
// forward fires at once, late, instead of the next day. When the clock is set back, the polls go
// on (each wait is measured on the clock that setting does not move) and the reminder falls due
// when the clock next shows its time of day.
class ScheduledPlan {
public:
    // Nothing when timeText is not a time of day. A time already past falls due the next day.
    static std::optional<ScheduledPlan> enter(PlanRegistry& registry, const PlanClock& clock, std::string text,
                                              std::string_view timeText);

    PlanId id() const { return ticket_.id(); }

    // Waits until it falls due. True when it does and has not been cancelled: the caller fires it
    // then. False as soon as it is cancelled, or the program is asked to stop.
    bool waitUntilDue();

private:
    ScheduledPlan(const PlanClock& clock, TimeOfDay target, ClockReading enteredAt, PlanRegistry::Ticket ticket);
    // Takes a reading in; a clock set back moves the due second to when it next shows the target.
    void observe(const ClockReading& now);

    const PlanClock* clock_;
    TimeOfDay target_;
    ClockReading reading_;  // the clock at the latest poll
    std::int64_t dueSecond_;
    PlanRegistry::Ticket ticket_;
};

}  // namespace tixing
