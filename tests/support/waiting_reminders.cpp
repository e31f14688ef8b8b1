#include "tests/support/waiting_reminders.h"

#include <string>

#include "services/function.h"

namespace tixing::testing {

void startWaitingReminders(std::size_t count) {
    const Function function;
    const std::string time = timeTextHalfADayAhead();
    for (std::size_t i = 0; i < count; ++i) function.openPlan("reminder " + std::to_string(i), time);
}

}  // namespace tixing::testing
