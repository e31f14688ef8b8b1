// Any bytes as the time text of a reminder. Besides crashes and reads past the text, this catches a
// parser that accepts what it should not (out-of-range fields, anything around the digits but
// leading white space, a malformed byte sequence taken for white space) or whose answer depends on
// how much white space comes first.
#include "services/time_of_day.h"
#include "tests/fuzz/require.h"
#include "tests/fuzz/utf8_reading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tixing {
namespace {

using fuzz::require;

// Unicode's White_Space property, listed here rather than shared so that a mistake in the parser's
// list shows.
bool isWhiteSpace(char32_t c) {
    static constexpr std::array<char32_t, 25> whiteSpace{
        0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
        0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    return std::find(whiteSpace.begin(), whiteSpace.end(), c) != whiteSpace.end();
}

// What a digit counts for, ASCII or full-width, or -1 for anything else.
int digitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'\uFF10' && c <= U'\uFF19') return static_cast<int>(c - U'\uFF10');
    return -1;
}

bool isColon(char32_t c) { return c == U':' || c == U'\uFF1A'; }

// A valid text, read by a plain scan of its code points from its end: three fields of one or two
// digits between two colons, with nothing but white space before them.
void requireWellFormed(std::string_view text, TimeOfDay parsed) {
    const std::optional<fuzz::Utf8Reading> reading = fuzz::readUtf8(text);
    require(reading.has_value(), "an accepted text is well-formed UTF-8");
    std::vector<char32_t> codePoints = reading->codePoints;
    std::array<int, 3> fields{};
    for (int field = 2; field >= 0; --field) {
        int value = 0;
        int scale = 1;
        int digits = 0;
        while (!codePoints.empty() && digitValue(codePoints.back()) >= 0 && digits < 2) {
            value += digitValue(codePoints.back()) * scale;
            scale *= 10;
            ++digits;
            codePoints.pop_back();
        }
        require(digits > 0, "each field has a digit");
        fields[field] = value;
        if (field > 0) {
            require(!codePoints.empty() && isColon(codePoints.back()), "the fields are separated by colons");
            codePoints.pop_back();
        }
    }
    require(fields == (std::array{parsed.hours, parsed.minutes, parsed.seconds}), "the fields are as typed");
    require(std::all_of(codePoints.begin(), codePoints.end(), isWhiteSpace), "only white space comes before the hours");
}

void requireCountdownInRange(TimeOfDay target) {
    const std::array presents{TimeOfDay{0, 0, 0}, TimeOfDay{23, 59, 59}, TimeOfDay{12, 30, 30}, target};
    for (const TimeOfDay& present : presents) {
        const int seconds = secondsUntil(target, present);
        require(seconds >= 0 && seconds < secondsPerDay, "the countdown lies within a day");
        require((seconds == 0) == (present == target), "the countdown is 0 only at the target second");
        require((present.secondOfDay() + seconds) % secondsPerDay == target.secondOfDay(),
                "the countdown ends at the target");
    }
}

std::string joined(std::string_view first, std::string_view second) {
    std::string text(first);
    text += second;
    return text;
}

}  // namespace
}  // namespace tixing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tixing;
    // Straight from the fuzzer's buffer, which ends exactly where the text does.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<TimeOfDay> parsed = parseTimeOfDay(text);

    if (parsed) {
        require(parsed->hours >= 0 && parsed->hours <= 23, "hours 0..23");
        require(parsed->minutes >= 0 && parsed->minutes <= 59, "minutes 0..59");
        require(parsed->seconds >= 0 && parsed->seconds <= 59, "seconds 0..59");
        requireWellFormed(text, *parsed);
        requireCountdownInRange(*parsed);
        require(!parseTimeOfDay(joined(text, " ")), "not even white space follows the seconds");
        require(!parseTimeOfDay(joined(text, ":")), "nothing follows the seconds");
        require(!parseTimeOfDay(joined(text, "\uFF1A")), "not even a full-width colon follows the seconds");
    }

    for (std::string_view space : {" ", "   ", "\t", "\u3000", "\u00A0 \u2003"}) {
        require(parseTimeOfDay(joined(space, text)) == parsed, "leading white space changes nothing");
    }
    // Whatever follows them: a stray continuation byte, two- and three-byte overlong forms of a
    // space, an encoded surrogate.
    for (std::string_view notSpace : {"x", "\x80", "\xC0\xA0", "\xE0\x80\xA0", "\xED\xA0\x80"}) {
        require(!parseTimeOfDay(joined(notSpace, text)), "neither text nor malformed UTF-8 counts as white space");
    }
    return 0;
}
