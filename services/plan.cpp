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

int Function::rtime(const std::string& timeText) const {
    const auto target = parseTimeOfDay(timeText);
    if (!target) throw std::invalid_argument("not a time of day: " + timeText);
    return secondsUntil(*target, machineClock().now().timeOfDay());
}

void Function::openPlan(std::string text, std::string timeText) const {
    auto plan = ScheduledPlan::enter(tixing::waitingPlans(), machineClock(), text, timeText);
    if (!plan) return;
    // The task holds a Function of its own: the one openPlan was called on (the panel's) may be
    // gone long before the reminder falls due. A task's body must be copyable, and a plan is not:
    // it is shared with no one and moved out when the task runs.
    platform::startTask([self = *this, plan = std::make_shared<ScheduledPlan>(std::move(*plan)),
                         text = std::move(text)]() mutable { self.openPlanThread(std::move(text), std::move(*plan)); });
}

void Function::openPlanThread(std::string text, ScheduledPlan plan) const {
    if (plan.waitUntilDue()) notice(std::move(text), 10);
}

std::vector<WaitingPlan> Function::waitingPlans() const { return tixing::waitingPlans().waiting(machineClock().now()); }

bool Function::cancelPlan(PlanId id) const { return tixing::waitingPlans().cancel(id); }

}  // namespace tixing
