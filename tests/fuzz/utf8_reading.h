#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// A reading of UTF-8 for the fuzzers' checks, written apart from the code under test and after
// Unicode's table of well-formed byte sequences rather than by decoding and range-checking, so that
// a shared mistake is unlikely.
namespace tixing::fuzz {

struct Utf8Reading {
    std::vector<char32_t> codePoints;
    std::vector<std::size_t> starts;  // the byte index each code point starts at, then the size
};

inline bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Nothing when text is not well-formed UTF-8.
inline std::optional<Utf8Reading> readUtf8(std::string_view text) {
    Utf8Reading reading;
    reading.codePoints.reserve(text.size());
    reading.starts.reserve(text.size() + 1);
    std::size_t at = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    while (at < text.size()) {
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead <= 0x7F) {
            length = 1;
        } else if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            length = 3;
            secondHigh = 0x9F;
        } else if (inRange(lead, 0xE1, 0xEF)) {
            length = 3;
        } else if (lead == 0xF0) {
            length = 4;
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            length = 4;
            secondHigh = 0x8F;
        } else if (inRange(lead, 0xF1, 0xF3)) {
            length = 4;
        } else {
            return std::nullopt;
        }
        if (text.size() - at < length) return std::nullopt;
        if (length > 1 && !inRange(byte(at + 1), secondLow, secondHigh)) return std::nullopt;
        for (std::size_t i = 2; i < length; ++i) {
            if (!inRange(byte(at + i), 0x80, 0xBF)) return std::nullopt;
        }
        static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t value = lead & leadMask[length];
        for (std::size_t i = 1; i < length; ++i) value = value << 6 | (byte(at + i) & 0x3Fu);
        reading.codePoints.push_back(value);
        reading.starts.push_back(at);
        at += length;
    }
    reading.starts.push_back(text.size());
    return reading;
}

// C0, DEL and C1.
inline bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

inline bool fitsOneLine(const Utf8Reading& reading) {
    return std::none_of(reading.codePoints.begin(), reading.codePoints.end(), isControl);
}

// Over an ascending list of boundaries (the starts of code points, or of clusters, with the text's end).
inline bool isBoundary(const std::vector<std::size_t>& boundaries, std::size_t byteIndex) {
    return std::binary_search(boundaries.begin(), boundaries.end(), byteIndex);
}

// The last boundary at or before byteIndex (the text's end for anything past it), and the first at or after it.
inline std::size_t boundaryAtOrBefore(const std::vector<std::size_t>& boundaries, std::size_t byteIndex) {
    return *(std::upper_bound(boundaries.begin(), boundaries.end(), byteIndex) - 1);
}

inline std::size_t boundaryAtOrAfter(const std::vector<std::size_t>& boundaries, std::size_t byteIndex) {
    const auto at = std::lower_bound(boundaries.begin(), boundaries.end(), byteIndex);
    return at == boundaries.end() ? boundaries.back() : *at;
}

// The boundary before or after a boundary, staying at either end of the text.
inline std::size_t boundaryBefore(const std::vector<std::size_t>& boundaries, std::size_t boundary) {
    const auto at = std::lower_bound(boundaries.begin(), boundaries.end(), boundary);
    return at == boundaries.begin() ? boundary : *(at - 1);
}

inline std::size_t boundaryAfter(const std::vector<std::size_t>& boundaries, std::size_t boundary) {
    const auto at = std::upper_bound(boundaries.begin(), boundaries.end(), boundary);
    return at == boundaries.end() ? boundary : *at;
}

}  // namespace tixing::fuzz
