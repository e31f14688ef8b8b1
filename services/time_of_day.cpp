#include "services/time_of_day.h"

#include <cstddef>

namespace tixing {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t length;  // in bytes
};

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The code point text starts with, or nothing when it does not start with well-formed UTF-8.
// Overlong forms and surrogates are refused as well, so that no disguised byte sequence can pass
// for white space.
std::optional<CodePoint> firstCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return CodePoint{lead, 1};

    std::size_t length = 0;
    char32_t value = 0;
    // The second byte's range is narrowed for the leads whose full range would allow overlong
    // forms (E0, F0), surrogates (ED) or values past U+10FFFF (F4).
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return std::nullopt;
    }
    if (text.size() < length || !isContinuation(byte(1), secondLow, secondHigh)) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i))) return std::nullopt;
        value = value << 6 | (byte(i) & 0x3Fu);
    }
    return CodePoint{value, length};
}

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view withoutLeadingWhiteSpace(std::string_view text) {
    while (auto c = firstCodePoint(text)) {
        if (!isWhiteSpace(c->value)) break;
        text.remove_prefix(c->length);
    }
    return text;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// One or two ASCII digits at the start of text, no greater than max; consumed from text.
std::optional<int> takeNumber(std::string_view& text, int max) {
    std::size_t digits = 0;
    int value = 0;
    while (digits < 2 && digits < text.size() && isAsciiDigit(text[digits])) {
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || value > max) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

bool takeColon(std::string_view& text) {
    if (text.empty() || text.front() != ':') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<TimeOfDay> parseTimeOfDay(std::string_view text) {
    text = withoutLeadingWhiteSpace(text);
    const auto hours = takeNumber(text, 23);
    if (!hours || !takeColon(text)) return std::nullopt;
    const auto minutes = takeNumber(text, 59);
    if (!minutes || !takeColon(text)) return std::nullopt;
    const auto seconds = takeNumber(text, 59);
    if (!seconds || !text.empty()) return std::nullopt;
    return TimeOfDay{*hours, *minutes, *seconds};
}

int secondsUntil(TimeOfDay target, TimeOfDay present) {
    const int difference = target.secondOfDay() - present.secondOfDay();
    return difference >= 0 ? difference : difference + secondsPerDay;
}

}  // namespace tixing
