// The entry's editing driven by a sequence of operations read from the input: typing and pasting
// arbitrary bytes (invalid UTF-8 and control characters included), keys with and without Shift,
// clicks and drags to any byte index. After every operation the field must hold one clean line
// with its caret and selection on grapheme cluster boundaries, no more characters than its bound,
// and the operation must have done exactly what its key does, worked out here on an independent
// reading of the text and of its clusters. Each input is run on a field without a bound and again
// on one that holds a few characters.
//
// Input format, read from the front: one byte per operation, whose low seven bits modulo the
// number of operations pick it and whose top bit is Shift; then its argument, if any: a text as a
// length byte and that many bytes, a code point as three bytes, an index as one byte (0xF0 and up
// stand for indices near the largest size_t).
#include "platform/window/controls/edit_buffer.h"
#include "tests/fuzz/cluster_reading.h"
#include "tests/fuzz/require.h"
#include "tests/fuzz/utf8_reading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tixing::platform::window {
namespace {

using fuzz::require;
using fuzz::Utf8Reading;

class OperationReader {
public:
    OperationReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ == size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::string_view text() {
        const std::size_t length = std::min<std::size_t>(byte(), size_ - at_);
        const std::string_view taken(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return taken;
    }

    std::size_t index() {
        const std::uint8_t value = byte();
        return value >= 0xF0 ? std::numeric_limits<std::size_t>::max() - (value - 0xF0) : value;
    }

    // Any value up to U+1FFFFF in the shortest form for its size, so that surrogates and values
    // past U+10FFFF come out as the malformed sequences an encoder without checks writes.
    std::string codePoint() {
        char32_t value = 0;
        for (int i = 0; i < 3; ++i) value = value << 8 | byte();
        value &= 0x1FFFFF;
        const auto unit = [](char32_t bits) { return static_cast<char>(bits); };
        if (value < 0x80) return {unit(value)};
        if (value < 0x800) return {unit(0xC0 | value >> 6), unit(0x80 | (value & 0x3F))};
        if (value < 0x10000) {
            return {unit(0xE0 | value >> 12), unit(0x80 | (value >> 6 & 0x3F)), unit(0x80 | (value & 0x3F))};
        }
        return {unit(0xF0 | value >> 18), unit(0x80 | (value >> 12 & 0x3F)), unit(0x80 | (value >> 6 & 0x3F)),
                unit(0x80 | (value & 0x3F))};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Every character of raw that is well-formed and no control, and nothing else: a byte that starts
// no well-formed character is dropped alone, so whatever follows it is read afresh.
std::string keptCharacters(std::string_view raw) {
    std::string kept;
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t length = 1;
        std::optional<Utf8Reading> character;
        for (; length <= 4 && at + length <= raw.size(); ++length) {
            if ((character = fuzz::readUtf8(raw.substr(at, length)))) break;
        }
        if (!character) {
            ++at;
            continue;
        }
        if (fuzz::fitsOneLine(*character)) kept += raw.substr(at, length);
        at += length;
    }
    return kept;
}

// What a paste of raw puts into the field.
std::string checkedSanitise(std::string_view raw) {
    std::string clean = EditBuffer::sanitise(raw);
    const std::optional<Utf8Reading> reading = fuzz::readUtf8(clean);
    require(reading && fuzz::fitsOneLine(*reading), "sanitised text is one clean line");
    require(EditBuffer::sanitise(clean) == clean, "sanitising twice changes nothing more");
    require(clean == keptCharacters(raw), "sanitising drops just the malformed bytes and the controls");
    return clean;
}

std::vector<std::size_t> clustersOf(std::string_view text) {
    return fuzz::clusterBoundaries(text, *fuzz::readUtf8(text));
}

// The longest start of a well-formed text that has at most count characters and ends where a
// cluster does: all of it when it has no more.
std::string fittedToBound(const std::string& text, std::size_t count) {
    const Utf8Reading reading = *fuzz::readUtf8(text);
    if (count >= reading.codePoints.size()) return text;
    return text.substr(0, fuzz::boundaryAtOrBefore(clustersOf(text), reading.starts[count]));
}

std::size_t characterCount(std::string_view text) { return fuzz::readUtf8(text)->codePoints.size(); }

struct FieldState {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;

    std::size_t start() const { return std::min(caret, anchor); }
    std::size_t end() const { return std::max(caret, anchor); }
    bool selects() const { return caret != anchor; }
    friend bool operator==(const FieldState&, const FieldState&) = default;
};

// The buffer's state, once its accessors agree with each other and the text is one clean line
// with both ends of the selection on its cluster boundaries.
FieldState checkedState(const EditBuffer& buffer) {
    const std::string& text = buffer.text();
    const std::optional<Utf8Reading> reading = fuzz::readUtf8(text);
    require(reading && fuzz::fitsOneLine(*reading), "the text is valid UTF-8 without control characters");
    const std::size_t start = buffer.selectionStart();
    const std::size_t end = buffer.selectionEnd();
    const std::size_t caret = buffer.caret();
    require(start <= end && end <= text.size(), "the selection lies within the text");
    require(caret == start || caret == end, "the caret is at one end of the selection");
    require(buffer.hasSelection() == (start != end), "there is a selection when its ends differ");
    const std::vector<std::size_t> clusters = fuzz::clusterBoundaries(text, *reading);
    require(fuzz::isBoundary(clusters, start) && fuzz::isBoundary(clusters, end),
            "the selection ends on cluster boundaries: no cluster is split");
    require(buffer.selectedText() == std::string_view(text).substr(start, end - start),
            "the selected text lies between the ends");
    return {text, caret, caret == start ? end : start};
}

FieldState withCaret(FieldState state, std::size_t caret, bool extend) {
    state.caret = caret;
    if (!extend) state.anchor = caret;
    return state;
}

// The caret lands after what went in, or at the nearest cluster boundary after it (typed text) or
// before it (deleted text) where the edit joined characters into one cluster.
FieldState replaced(const FieldState& state, std::size_t from, std::size_t to, std::string_view with,
                    bool typed = false) {
    FieldState after{state.text.substr(0, from) + std::string(with) + state.text.substr(to)};
    const std::vector<std::size_t> clusters = clustersOf(after.text);
    const std::size_t end = from + with.size();
    after.caret = after.anchor =
        typed ? fuzz::boundaryAtOrAfter(clusters, end) : fuzz::boundaryAtOrBefore(clusters, end);
    return after;
}

enum Operation {
    typeText,
    typeCodePoint,
    setText,
    backspace,
    deleteForward,
    deleteSelection,
    moveLeft,
    moveRight,
    moveHome,
    moveEnd,
    selectAll,
    click,
    drag,
    operationCount
};

// Applies one operation to a field that holds at most maxLength characters and returns the state it
// should then be in.
FieldState applyOne(OperationReader& input, EditBuffer& buffer, std::size_t maxLength, const FieldState& before) {
    const std::uint8_t code = input.byte();
    const int operation = (code & 0x7F) % operationCount;
    const bool extend = (code & 0x80) != 0;
    const std::vector<std::size_t> clusters = clustersOf(before.text);
    const std::size_t size = before.text.size();
    switch (operation) {
    case typeText:
    case typeCodePoint: {
        const std::string raw = operation == typeText ? std::string(input.text()) : input.codePoint();
        const std::string_view selected =
            std::string_view(before.text).substr(before.start(), before.end() - before.start());
        const std::size_t kept = characterCount(before.text) - characterCount(selected);
        const std::string clean = fittedToBound(checkedSanitise(raw), maxLength - kept);
        require(EditBuffer::sanitise(raw, maxLength - kept) == clean,
                "sanitising stops at the bound, before a cluster that would cross it");
        buffer.insert(raw);
        return clean.empty() ? before : replaced(before, before.start(), before.end(), clean, true);
    }
    case setText: {
        const std::string_view raw = input.text();
        const std::string clean = fittedToBound(checkedSanitise(raw), maxLength);
        buffer.setText(raw);
        return replaced(before, 0, size, clean, true);
    }
    case backspace: {
        const std::size_t from = before.selects() ? before.start() : fuzz::boundaryBefore(clusters, before.caret);
        require(buffer.backspace() == (from != before.end()), "backspace tells whether it deleted");
        return replaced(before, from, before.end(), "");
    }
    case deleteForward: {
        const std::size_t to = before.selects() ? before.end() : fuzz::boundaryAfter(clusters, before.caret);
        require(buffer.deleteForward() == (before.start() != to), "delete tells whether it deleted");
        return replaced(before, before.start(), to, "");
    }
    case deleteSelection:
        require(buffer.deleteSelection() == before.selects(), "deleting the selection tells whether there was one");
        return replaced(before, before.start(), before.end(), "");
    case moveLeft:
        buffer.moveLeft(extend);
        if (before.selects() && !extend) return withCaret(before, before.start(), false);
        return withCaret(before, fuzz::boundaryBefore(clusters, before.caret), extend);
    case moveRight:
        buffer.moveRight(extend);
        if (before.selects() && !extend) return withCaret(before, before.end(), false);
        return withCaret(before, fuzz::boundaryAfter(clusters, before.caret), extend);
    case moveHome: buffer.moveHome(extend); return withCaret(before, 0, extend);
    case moveEnd: buffer.moveEnd(extend); return withCaret(before, size, extend);
    case selectAll: buffer.selectAll(); return withCaret(withCaret(before, 0, false), size, true);
    case click: {
        const std::size_t index = input.index();
        buffer.setCaret(index);
        return withCaret(before, fuzz::boundaryAtOrBefore(clusters, index), false);
    }
    case drag: {
        const std::size_t index = input.index();
        buffer.extendTo(index);
        return withCaret(before, fuzz::boundaryAtOrBefore(clusters, index), true);
    }
    }
    return before;  // not reached: every operation has its case
}

}  // namespace
}  // namespace tixing::platform::window

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tixing::platform::window;
    // The same operations on a field without a bound and on one that a few characters fill.
    for (const std::size_t maxLength : {EditBuffer::unbounded, std::size_t{8}}) {
        OperationReader input(data, size);
        EditBuffer buffer(maxLength);
        FieldState state = checkedState(buffer);
        while (!input.done()) {
            const FieldState expected = applyOne(input, buffer, maxLength, state);
            state = checkedState(buffer);
            require(state == expected, "the operation did what its key does");
            require(characterCount(state.text) <= maxLength, "the field holds no more than its bound");
        }
    }
    return 0;
}
