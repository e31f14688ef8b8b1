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

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A valid text, read by a plain scan from its end: three fields of one or two digits between two
// colons, with nothing but well-formed white space before them.
void requireWellFormed(std::string_view text, TimeOfDay parsed) {
    std::array<int, 3> fields{};
    for (int field = 2; field >= 0; --field) {
        int value = 0;
        int scale = 1;
        int digits = 0;
        while (!text.empty() && isAsciiDigit(text.back()) && digits < 2) {
            value += (text.back() - '0') * scale;
            scale *= 10;
            ++digits;
            text.remove_suffix(1);
        }
        require(digits > 0, "each field has a digit");
        fields[field] = value;
        if (field > 0) {
            require(!text.empty() && text.back() == ':', "the fields are separated by colons");
            text.remove_suffix(1);
        }
    }
    require(fields == (std::array{parsed.hours, parsed.minutes, parsed.seconds}), "the fields are as typed");
    const std::optional<fuzz::Utf8Reading> before = fuzz::readUtf8(text);
    require(before && std::all_of(before->codePoints.begin(), before->codePoints.end(), isWhiteSpace),
            "only white space comes before the hours");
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
