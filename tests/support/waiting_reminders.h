#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

namespace tixing::testing {

// The local time of day at a moment, as the time field takes it ("HH:MM:SS").
inline std::string timeTextAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The time of day twelve hours from now: a reminder set for it never falls due while a benchmark
// or a test runs.
inline std::string timeTextHalfADayAhead() { return timeTextAt(std::time(nullptr) + 12 * 60 * 60); }

// Starts count reminders, each on its own task as the panel's button starts one, set for twelve
// hours from now: they wait for the whole run and never fall due. They end at a stop request
// (platform::requestStop), as when the program is told to end. The texts are "reminder N", or
// what textOf gives for N, counted from first.
void startWaitingReminders(std::size_t count);
void startWaitingReminders(std::size_t first, std::size_t count, const std::function<std::string(std::size_t)>& textOf);

}  // namespace tixing::testing
