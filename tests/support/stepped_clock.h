#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "services/plan_clock.h"
#include "services/time_of_day.h"

// A wall clock for reminders that moves only when one sleeps, by exactly as long as it sleeps, and
// that a test can step at any wake, as setting the clock or a suspend would.
namespace tixing::testing {

using namespace std::chrono_literals;

// A second of some day long after the clock's first: readings never come before that.
constexpr std::int64_t at(int hours, int minutes, int seconds) {
    return 20000 * std::int64_t{secondsPerDay} + (hours * 60 + minutes) * 60 + seconds;
}

inline std::chrono::nanoseconds seconds(std::int64_t count) { return std::chrono::seconds(count); }

class SteppedClock final : public PlanClock {
public:
    // Called after each wait with the wait's number from 1; false ends the wait as a stop does.
    using AtWake = std::function<bool(SteppedClock&, int wake)>;

    explicit SteppedClock(std::chrono::nanoseconds start, AtWake atWake = {})
        : local_(start), atWake_(std::move(atWake)) {}

    ClockReading now() const override {
        const auto whole = std::chrono::floor<std::chrono::seconds>(local_);
        return {whole.count(), local_ - whole};
    }

    bool sleepFor(std::chrono::nanoseconds duration) const override {
        longestWait = std::max(longestWait, duration);
        local_ += duration;
        // Every wait ends just past a tenth of the wall clock's second, reckoned from the reading
        // taken last, whatever the clock did before it.
        if (local_ % 100ms != 500us) ++misalignedWakes;
        ++wakes;
        return !atWake_ || atWake_(const_cast<SteppedClock&>(*this), wakes);
    }

    void step(std::chrono::nanoseconds by) { local_ += by; }
    std::int64_t second() const { return now().localSecond; }

    mutable int wakes = 0;
    mutable int misalignedWakes = 0;
    mutable std::chrono::nanoseconds longestWait{0};

private:
    mutable std::chrono::nanoseconds local_;
    AtWake atWake_;
};

}  // namespace tixing::testing
