#pragma once

#include <optional>
#include <string_view>

// A reminder's time is a time of day on the local wall clock, typed by the user as text. Parsing
// and the countdown arithmetic are kept apart from the clock so that both can be checked at any
// moment, not only at the moment a test happens to run.
namespace tixing {

struct TimeOfDay {
    int hours = 0;    // 0..23
    int minutes = 0;  // 0..59
    int seconds = 0;  // 0..59

    int secondOfDay() const { return (hours * 60 + minutes) * 60 + seconds; }
    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

inline constexpr int secondsPerDay = 24 * 60 * 60;

// The time of day in text such as "8:5:3" or "  08:00:00": any white space first (Unicode's, so
// the ideographic space a Chinese input method types counts too), then hours, minutes and seconds
// of one or two digits each, separated by colons, and nothing after. A digit is ASCII or full-width
// (U+FF10-U+FF19), a colon ":" or full-width "：" (U+FF1A). Anything else, including text that is
// not valid UTF-8, gives nothing. The same on every locale.
std::optional<TimeOfDay> parseTimeOfDay(std::string_view text);

// Seconds from present until the clock next shows target: 0 during the target second itself,
// otherwise 1..86399. Both lie on the same day, so no date is needed.
int secondsUntil(TimeOfDay target, TimeOfDay present);

}  // namespace tixing
