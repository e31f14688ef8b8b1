/*
 * Opens a batch of plans that share one due time, worked out once before the loop; the short form
 * numbers its texts from "reminder 0".
 */
#include "tests/support/waiting_reminders.h"

#include <string>

#include "services/function.h"

namespace tixing::testing {

void startWaitingReminders(std::size_t count) {
    startWaitingReminders(0, count, [](std::size_t n) { return "reminder " + std::to_string(n); });
}

void startWaitingReminders(std::size_t first, std::size_t count,
                           const std::function<std::string(std::size_t)>& textOf) {
    const Function function;
    const std::string time = timeTextHalfADayAhead();
    // With first 5 and count 3, textOf gets 5, 6 and 7.
    for (std::size_t n = first; n < first + count; ++n) function.openPlan(textOf(n), time);
}

}  // namespace tixing::testing
