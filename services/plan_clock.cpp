#include "services/plan_clock.h"

#include <ctime>
#include <stdexcept>

#include "platform/tasks.h"

namespace tixing {
namespace {

using std::chrono::system_clock;

class MachineClock final : public PlanClock {
public:
    // Read through system_clock rather than time(): on Linux time() reads a coarse copy of the
    // clock that lags by up to a scheduler tick, which would make the poll just after a second's
    // start still see the second before.
    ClockReading now() const override {
        const auto sinceEpoch = system_clock::now().time_since_epoch();
        const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
        const std::time_t seconds = static_cast<std::time_t>(whole.count());
        std::tm local{};
        if (localtime_r(&seconds, &local) == nullptr) throw std::runtime_error("the local time is unknown");
        // A leap second (only with a "right/" time zone) is read as the second before it.
        if (local.tm_sec > 59) local.tm_sec = 59;
        // The local fields read as if they were UTC: the clock's face as a count of seconds. By
        // the calendar's arithmetic, not timegm, which takes the C library's time-zone lock again
        // and again, and a thousand reminders poll together.
        using namespace std::chrono;
        const sys_days date{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                            day{static_cast<unsigned>(local.tm_mday)}};
        const std::int64_t second = date.time_since_epoch().count() * std::int64_t{secondsPerDay} +
                                    (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
        return {second, sinceEpoch - whole};
    }

    // A stop is seen at the next wake, a tenth of a second away at most. A wait that watched for
    // it would register with the one stop source the whole program shares, at every poll of every
    // waiting reminder, and a thousand of them would queue for it ten times a second.
    bool sleepFor(std::chrono::nanoseconds duration) const override {
        if (platform::stopRequested()) return false;
        const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
        const timespec wait{static_cast<std::time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
        // An interrupted wait only makes one poll early.
        clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
        return !platform::stopRequested();
    }
};

}  // namespace

TimeOfDay ClockReading::timeOfDay() const {
    std::int64_t ofDay = localSecond % secondsPerDay;
    if (ofDay < 0) ofDay += secondsPerDay;
    const int second = static_cast<int>(ofDay);
    return TimeOfDay{second / 3600, second / 60 % 60, second % 60};
}

const PlanClock& machineClock() {
    static const MachineClock clock;
    return clock;
}

}  // namespace tixing
