#include "services/scheduled_plan.h"

#include <utility>

namespace tixing {
namespace {

constexpr std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(100);
// Wake-ups come a hair after each tenth of a wall-clock second, so that the poll which first sees
// the target second runs just after that second has begun, not up to 0.1 s into it.
constexpr std::chrono::nanoseconds pastTheTenth = std::chrono::microseconds(500);

// The next time the clock shows target, from reading on: reading's own second when it shows it.
std::int64_t nextDueSecond(TimeOfDay target, const ClockReading& reading) {
    return reading.localSecond + secondsUntil(target, reading.timeOfDay());
}

// From reading until just past the wall clock's next tenth of a second.
std::chrono::nanoseconds untilNextTenth(const ClockReading& reading) {
    return pollInterval - reading.intoSecond % pollInterval + pastTheTenth;
}

}  // namespace

std::optional<ScheduledPlan> ScheduledPlan::enter(PlanRegistry& registry, const PlanClock& clock, std::string text,
                                                  std::string_view timeText) {
    const auto target = parseTimeOfDay(timeText);
    if (!target) return std::nullopt;
    const ClockReading now = clock.now();
    const std::int64_t due = nextDueSecond(*target, now);
    return ScheduledPlan(clock, *target, now, registry.add(std::move(text), *target, due));
}

ScheduledPlan::ScheduledPlan(const PlanClock& clock, TimeOfDay target, ClockReading enteredAt,
                             PlanRegistry::Ticket ticket)
    : clock_(&clock),
      target_(target),
      reading_(enteredAt),
      dueSecond_(nextDueSecond(target, enteredAt)),
      ticket_(std::move(ticket)) {}

bool ScheduledPlan::waitUntilDue() {
    for (;;) {
        // Read afresh even the first time: the task may have started a while after it was entered.
        observe(clock_->now());
        // Only a step back brings the clock before the due second again: reached on time or
        // late, it falls due.
        if (reading_.localSecond >= dueSecond_) return ticket_.claimToFire();
        if (ticket_.cancelled()) return false;
        if (!clock_->sleepFor(untilNextTenth(reading_))) return false;
    }
}

void ScheduledPlan::observe(const ClockReading& now) {
    if (now.localSecond < reading_.localSecond) {
        dueSecond_ = nextDueSecond(target_, now);
        ticket_.reschedule(dueSecond_);
    }
    reading_ = now;
}

}  // namespace tixing
