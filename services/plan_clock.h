#pragma once

#include <chrono>
#include <cstdint>

#include "services/time_of_day.h"

// The clocks a waiting reminder reads: the local wall clock, which says when it falls due, and a
// clock that setting the wall clock does not move, which measures its waits. Behind one interface
// so that a test can step the wall clock back, or a wait past a whole second, without waiting.
namespace tixing {

// A reading of the local wall clock as its face shows it.
struct ClockReading {
    // Whole seconds counted on from a fixed day in local time, as if local time were UTC: the
    // seconds of one day run on into the next, and a clock set forward or back, or a change of
    // daylight-saving time, shows as a step.
    std::int64_t localSecond = 0;
    std::chrono::nanoseconds intoSecond{0};  // 0 up to a second

    TimeOfDay timeOfDay() const;
};

class PlanClock {
public:
    virtual ClockReading now() const = 0;
    // Waits that long, measured on a clock that setting the wall clock does not move. False, at
    // once or as soon as it happens, when the program is asked to stop.
    virtual bool sleepFor(std::chrono::nanoseconds duration) const = 0;

protected:
    ~PlanClock() = default;
};

// The machine's own: the local wall clock and the monotonic clock.
const PlanClock& machineClock();

}  // namespace tixing
