#pragma once

#include <string>
#include <vector>

#include "services/waiting_plan.h"

// The services that work off-screen. Function has no state: creating one does nothing, and every
// task it starts receives its own copies of the texts it works on. The reminders that wait are
// kept in a registry of the process's (services/plan_registry.h), not in any Function.
namespace tixing {

class ScheduledPlan;

class Function {
public:
    // Notice: a text shown for a number of seconds in a banner mid-screen, and spoken.
    void notice(std::string text, int duration) const;
    void noticeThread(std::string text, int duration) const;

    // Reminders: wait until the wall clock shows a time of day, then notice the text. openPlan
    // enters the reminder among those that wait at once, so that a menu opened right after the
    // press lists it, and starts its scheduler task, which runs openPlanThread. A time that is not
    // a time of day enters nothing and starts no task.
    void openPlan(std::string text, std::string timeText) const;
    // The scheduler task: waits until the plan falls due and notices the text for ten seconds.
    // Returns once the notice has been started, or as soon as the plan is cancelled or the program
    // is asked to stop.
    void openPlanThread(std::string text, ScheduledPlan plan) const;
    // Seconds until the local clock next shows timeText, 0 to 86399; throws std::invalid_argument
    // when timeText is not a time of day.
    int rtime(const std::string& timeText) const;
    // The reminders that wait, the one due first at the front.
    std::vector<WaitingPlan> waitingPlans() const;
    // Cancels a waiting reminder: it never shows or speaks. False when it has already fired.
    bool cancelPlan(PlanId id) const;

    // Speaks the text through the online speech service, or the voice on the machine when the
    // service has not been set up (TIXING_SPEECH picks); returns when it has been played.
    void speak(std::string text) const;
};

}  // namespace tixing
