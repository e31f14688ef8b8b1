/*
 * Covers the way from a typed time to a number of seconds to wait. Parsing and the distance
 * between two times are checked with tables of fixed inputs, so those results don't depend on when
 * the tests run. The rtime call reads the real clock, so its results are checked against ranges,
 * with a target built from the current local time.
 */
#include "services/time_of_day.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string>

#include "services/function.h"

namespace tixing {
namespace {

struct ParseCase {
    const char* name;
    // A std::string can hold a NUL: the last case passes a length of 9 to keep the one after
    // "08:00:00", where a plain C string would end.
    std::string text;
    // Empty where the text must be refused.
    std::optional<TimeOfDay> expected;
};

TEST(ParseTimeOfDay, AcceptsOnlyColonSeparatedTimesAfterWhiteSpaceInAsciiOrFullWidthForms) {
    // Literals are split after a \x escape because it takes in every hex digit that follows, so
    // "\xbc" and "00" must stand apart. The overlong cases hold bytes that a lax decoder would
    // take for white space: C0 A0 and E0 80 A0 both work out to 0x20, and F0 83 80 80 to 0x3000,
    // the ideographic space.
    const ParseCase cases[] = {
        {"single digits", "8:5:3", TimeOfDay{8, 5, 3}},
        {"spaces before", "   08:00:00", TimeOfDay{8, 0, 0}},
        {"ideographic space before",
         "\u3000"
         "08:00:00",
         TimeOfDay{8, 0, 0}},
        {"tab and no-break space before",
         "\t\u00a0"
         "23:59:59",
         TimeOfDay{23, 59, 59}},
        {"midnight", "0:0:0", TimeOfDay{0, 0, 0}},
        {"no seconds", "08:00", std::nullopt},
        {"hour 24", "24:00:00", std::nullopt},
        {"minute 60", "08:60:00", std::nullopt},
        {"leap second 60", "23:59:60", std::nullopt},
        {"leap second 61", "23:59:61", std::nullopt},
        {"space after", "08:00:00 ", std::nullopt},
        {"ideographic space after", "08:00:00\u3000", std::nullopt},
        {"dots", "8.00.00", std::nullopt},
        {"full-width colons", "8\uff1a00\uff1a00", TimeOfDay{8, 0, 0}},
        {"full-width digits", "\uff18:\uff10\uff15:\uff15\uff19", TimeOfDay{8, 5, 59}},
        {"all full-width after an ideographic space", "\u3000\uff12\uff13\uff1a\uff15\uff19\uff1a\uff10\uff10",
         TimeOfDay{23, 59, 0}},
        {"full-width and ASCII digits in one field", "1\uff12:3\uff14:\uff155", TimeOfDay{12, 34, 55}},
        {"full-width hour 24", "\uff12\uff14:00:00", std::nullopt},
        {"three full-width digits", "\uff10\uff10\uff18:00:00", std::nullopt},
        {"full-width colon after the seconds", "08:00:00\uff1a", std::nullopt},
        {"ideographic full stop", "8\u300200\u300200", std::nullopt},
        {"other script's digits", "\u0668:00:00", std::nullopt},
        {"full-width space inside", "08\uff1a\u300000:00", std::nullopt},
        {"truncated full-width colon",
         "08\xef\xbc"
         "00:00",
         std::nullopt},
        {"empty", "", std::nullopt},
        {"white space only", " \u3000", std::nullopt},
        {"three-digit hours", "123:00:00", std::nullopt},
        {"three-digit seconds", "08:00:000", std::nullopt},
        {"minus sign", "-1:00:00", std::nullopt},
        {"plus sign", "+1:00:00", std::nullopt},
        {"no hours", ":00:00", std::nullopt},
        {"white space inside", "08: 00:00", std::nullopt},
        {"lone continuation byte",
         "\x80"
         "08:00:00",
         std::nullopt},
        {"truncated ideographic space",
         "\xe3\x80"
         "08:00:00",
         std::nullopt},
        {"overlong space",
         "\xc0\xa0"
         "08:00:00",
         std::nullopt},
        {"three-byte overlong space",
         "\xe0\x80\xa0"
         "08:00:00",
         std::nullopt},
        {"overlong ideographic space",
         "\xf0\x83\x80\x80"
         "08:00:00",
         std::nullopt},
        {"invalid byte after", std::string("08:00:00\xff"), std::nullopt},
        {"NUL after", std::string("08:00:00\0", 9), std::nullopt},
    };
    for (const auto& c : cases) {
        // A mismatch doesn't end the loop, so the name tells which case failed.
        EXPECT_EQ(parseTimeOfDay(c.text), c.expected) << c.name;
    }
}

TEST(SecondsUntil, CountsToTheNextTimeTheClockShowsTheTarget) {
    struct Case {
        const char* name;
        TimeOfDay target;
        TimeOfDay present;
        int expected;
    };
    // Results run from 0 to 86399. A target already past belongs to the next day: 12:30:14 seen
    // from 12:30:15 is -1 + 86400 = 86399. The last case differs by one hour, one minute and one
    // second, 3600 + 60 + 1 = 3661, so a mistake in any field shows.
    const Case cases[] = {
        {"the target second itself", {12, 30, 15}, {12, 30, 15}, 0},
        {"one second ahead", {12, 30, 16}, {12, 30, 15}, 1},
        {"one second in the past", {12, 30, 14}, {12, 30, 15}, 86399},
        {"start-up time confirmed later", {10, 0, 0}, {10, 0, 5}, 86395},
        {"just before midnight", {0, 0, 0}, {23, 59, 59}, 1},
        {"just after midnight", {23, 59, 59}, {0, 0, 0}, 86399},
        {"hours and minutes count", {8, 5, 3}, {7, 4, 2}, 3661},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(secondsUntil(c.target, c.present), c.expected) << c.name;
    }
}

// Fields get no leading zeros, as in "8:5:3", a form the parser accepts.
std::string timeText(const std::tm& local) {
    return std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" + std::to_string(local.tm_sec);
}

TEST(Rtime, ReadsTheLocalWallClock) {
    const Function function;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&now, &local), nullptr);
    // Wraps 23 to 0, which is then the next day's midnight hour and still 3600 seconds ahead.
    local.tm_hour = (local.tm_hour + 1) % 24;
    // The clock may have moved on to the next second between the two readings.
    const int seconds = function.rtime(timeText(local));
    // Up to two seconds may pass before rtime reads the clock, and each brings the target nearer;
    // within the same second the result is exactly 3600.
    EXPECT_GE(seconds, 3600 - 2);
    EXPECT_LE(seconds, 3600);

    // The distance to noon depends on when the test runs, so only its range is checked; at noon
    // itself it is 0.
    const int any = function.rtime("12:00:00");
    EXPECT_GE(any, 0);
    EXPECT_LT(any, secondsPerDay);
    // Text without seconds is reported by an exception, so it can't be mistaken for a wait.
    EXPECT_THROW(function.rtime("12:00"), std::invalid_argument);
}

}  // namespace
}  // namespace tixing
