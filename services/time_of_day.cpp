#include "services/time_of_day.h"

#include <cstddef>

#include "platform/utf8.h"

namespace tixing {
namespace {

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view withoutLeadingWhiteSpace(std::string_view text) {
    while (auto c = platform::utf8::first(text)) {
        if (!isWhiteSpace(c->value)) break;
        text.remove_prefix(c->length);
    }
    return text;
}

// A Chinese input method types full-width digits and colons (U+FF10-U+FF19, U+FF1A) as readily as
// ASCII ones, in its default Chinese-punctuation mode the colon always: both forms mean the same.
std::optional<int> digitValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
    return std::nullopt;
}

bool isColon(char32_t c) { return c == ':' || c == 0xFF1A; }

// One or two digits at the start of text, no greater than max; consumed from text.
std::optional<int> takeNumber(std::string_view& text, int max) {
    int digits = 0;
    int value = 0;
    std::string_view rest = text;
    while (digits < 2) {
        const auto c = platform::utf8::first(rest);
        const auto digit = c ? digitValue(c->value) : std::nullopt;
        if (!digit) break;
        value = value * 10 + *digit;
        ++digits;
        rest.remove_prefix(c->length);
    }
    if (digits == 0 || value > max) return std::nullopt;
    text = rest;
    return value;
}

bool takeColon(std::string_view& text) {
    const auto c = platform::utf8::first(text);
    if (!c || !isColon(c->value)) return false;
    text.remove_prefix(c->length);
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
