/*
 * Works out one local clock time and opens every plan with it, so the reminders differ only in
 * their numbered text.
 */
#include "bench/waiting_reminders.h"

#include <ctime>
#include <string>

#include "services/function.h"

namespace tixing::bench {
namespace {

std::string timeTextHalfADayAhead() {
    const std::time_t later = std::time(nullptr) + 12 * 60 * 60;
    std::tm local{};
    localtime_r(&later, &local);
    char text[16];
    // The text carries no date: run at 15:30:00, it reads 03:30:00, which is tomorrow's.
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

void startWaitingReminders(std::size_t count) {
    const Function function;
    const std::string time = timeTextHalfADayAhead();
    for (std::size_t i = 0; i < count; ++i) function.openPlan("reminder " + std::to_string(i), time);
}

}  // namespace tixing::bench
