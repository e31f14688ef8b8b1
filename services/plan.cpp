#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/tasks.h"
#include "services/function.h"
#include "services/plan_clock.h"
#include "services/plan_registry.h"
#include "services/scheduled_plan.h"
#include "services/time_of_day.h"

namespace tixing {
namespace {

std::optional<ScheduledPlan> enterWaitingPlan(std::string text, std::string timeText) {
    return ScheduledPlan::enter(waitingPlans(), machineClock(), std::move(text), std::move(timeText));
}

}  // namespace

int Function::rtime(const std::string& timeText) const {
    const auto target = parseTimeOfDay(timeText);
    if (!target) throw std::invalid_argument("not a time of day: " + timeText);
    return secondsUntil(*target, machineClock().now().timeOfDay());
}

void Function::openPlan(std::string text, std::string timeText) const {
    // Entered before its task starts, so that a menu opened right after the press lists it. A time
    // that is not a time of day starts nothing: its task would only end at once.
    auto plan = enterWaitingPlan(text, std::move(timeText));
    if (!plan) return;
    // The task holds a Function of its own: the one openPlan was called on (the panel's) may be
    // gone long before the reminder falls due. A task's body must be copyable; the plan is shared
    // with no one.
    platform::startTask(
        [self = *this, plan = std::make_shared<ScheduledPlan>(std::move(*plan)), text = std::move(text)]() mutable {
            if (plan->waitUntilDue()) self.notice(std::move(text), 10);
        });
}

void Function::openPlanThread(std::string text, std::string timeText) const {
    auto plan = enterWaitingPlan(text, timeText);
    if (!plan) throw std::invalid_argument("not a time of day: " + timeText);
    if (plan->waitUntilDue()) notice(std::move(text), 10);
}

std::vector<WaitingPlan> Function::waitingPlans() const { return tixing::waitingPlans().waiting(); }

bool Function::cancelPlan(PlanId id) const { return tixing::waitingPlans().cancel(id); }

}  // namespace tixing
