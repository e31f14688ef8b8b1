#include <chrono>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "platform/tasks.h"
#include "services/function.h"
#include "services/time_of_day.h"

namespace tixing {
namespace {

using std::chrono::system_clock;

constexpr auto pollInterval = std::chrono::milliseconds(100);
// Wake-ups come a hair after each tenth of a wall-clock second, so that the poll which first sees
// the target second runs just after that second has begun, not up to 0.1 s into it.
constexpr auto pastTheTenth = std::chrono::microseconds(500);

// The clock is read through system_clock rather than time(): on Linux time() reads a coarse copy
// of the clock that lags by up to a scheduler tick, which would make the poll just after a
// second's start still see the second before.
TimeOfDay presentTimeOfDay() {
    const std::time_t now = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) throw std::runtime_error("the local time is unknown");
    // A leap second (only with a "right/" time zone) is read as the second before it.
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec};
}

// Sleeps on the wall clock itself, so the waits stay lined up with its tenths of a second even
// when the clock is set or slewed while a reminder waits.
void sleepUntilNextTenth() {
    const auto now = system_clock::now().time_since_epoch();
    const auto wake = (now / pollInterval + 1) * pollInterval + pastTheTenth;
    const auto wakeSeconds = std::chrono::duration_cast<std::chrono::seconds>(wake);
    const timespec deadline{
        static_cast<std::time_t>(wakeSeconds.count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wake - wakeSeconds).count())};
    // An interrupted sleep just makes one poll early; the caller polls again after it.
    clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &deadline, nullptr);
}

}  // namespace

int Function::rtime(const std::string& timeText) const {
    const auto target = parseTimeOfDay(timeText);
    if (!target) throw std::invalid_argument("not a time of day: " + timeText);
    return secondsUntil(*target, presentTimeOfDay());
}

void Function::openPlan(std::string text, std::string timeText) const {
    // The task holds a Function of its own: the one openPlan was called on (the panel's) may be
    // gone long before the reminder falls due.
    platform::startTask([self = *this, text = std::move(text), timeText = std::move(timeText)]() mutable {
        self.openPlanThread(std::move(text), std::move(timeText));
    });
}

// An invalid time text makes the first rtime throw, which ends the task before it ever waits.
void Function::openPlanThread(std::string text, std::string timeText) const {
    while (rtime(timeText) != 0) {
        if (platform::stopRequested()) return;
        sleepUntilNextTenth();
    }
    notice(std::move(text), 10);
}

}  // namespace tixing
