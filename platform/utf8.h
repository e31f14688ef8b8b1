#pragma once

#include <glib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 is read and written here and nowhere else, by GLib (already linked through Pango), whose
// reading refuses everything that is not well-formed: stray continuation bytes, overlong forms,
// surrogates, values past U+10FFFF and sequences cut short. No disguised byte sequence can pass for
// a character it is not.
namespace tixing::platform::utf8 {

struct CodePoint {
    char32_t value;
    std::size_t length;  // in bytes
};

// The code point text starts with, or nothing when it does not start with well-formed UTF-8.
inline std::optional<CodePoint> first(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text.front());
    // GLib takes a NUL for the end of its text; here it is a character like any other.
    if (lead < 0x80) return CodePoint{lead, 1};
    const gunichar value = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    // (gunichar)-1 is malformed, (gunichar)-2 cut short.
    if (value == static_cast<gunichar>(-1) || value == static_cast<gunichar>(-2)) return std::nullopt;
    return CodePoint{value, static_cast<std::size_t>(g_unichar_to_utf8(value, nullptr))};
}

// Appends the code point's UTF-8 form; a value that is no character (a surrogate, past U+10FFFF)
// appends nothing, so that what is written can always be read back.
inline void append(std::string& out, char32_t codePoint) {
    if (!g_unichar_validate(codePoint)) return;
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(codePoint, bytes)));
}

// The rest take text already known to be well-formed.

// Its length in code points.
inline std::size_t length(std::string_view valid) {
    return static_cast<std::size_t>(g_utf8_strlen(valid.data(), static_cast<gssize>(valid.size())));
}

// The start of the code point that byteIndex falls in (the text's end for anything past it).
inline std::size_t startAtOrBefore(std::string_view valid, std::size_t byteIndex) {
    if (byteIndex >= valid.size()) return valid.size();
    const char* found = g_utf8_find_prev_char(valid.data(), valid.data() + byteIndex + 1);
    return found ? static_cast<std::size_t>(found - valid.data()) : 0;
}

// The start of the code point after the one at a boundary, the text's end at most.
inline std::size_t nextStart(std::string_view valid, std::size_t boundary) {
    if (boundary >= valid.size()) return valid.size();
    return static_cast<std::size_t>(g_utf8_next_char(valid.data() + boundary) - valid.data());
}

}  // namespace tixing::platform::utf8
