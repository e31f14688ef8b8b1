/*
 * Edits a UTF-8 text through a caret and an anchor, both byte indices, with the selection lying
 * between them. New text passes through sanitise, so the text stays well-formed and the boundary
 * helpers can find code points just by skipping continuation bytes. Insertions and deletions deal
 * with a selection first and leave caret and anchor together. Caret movements end in placeCaret,
 * which leaves the anchor behind when extending, except where a selection is collapsed or
 * everything is selected.
 */
#include "platform/window/edit_buffer.h"

#include <algorithm>

namespace tixing::platform::window {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0 when its first byte does
// not start one (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF, cut short).
// codePoint receives the decoded value.
std::size_t decodeOne(std::string_view bytes, char32_t& codePoint) {
    // Reads the first byte unchecked, so bytes must not be empty.
    auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(byte)) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the minimum of
    // 0x800.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

// Covers tab and newline too, so "a\nb" is stored as "ab".
bool isControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

}  // namespace

std::string EditBuffer::sanitise(std::string_view raw) {
    std::string kept;
    kept.reserve(raw.size());
    while (!raw.empty()) {
        char32_t codePoint = 0;
        std::size_t length = decodeOne(raw, codePoint);
        if (length == 0) {
            // Dropping only the offending byte lets the valid text right after it through.
            raw.remove_prefix(1);
            continue;
        }
        if (!isControl(codePoint)) kept.append(raw.substr(0, length));
        raw.remove_prefix(length);
    }
    return kept;
}

void EditBuffer::setText(std::string_view utf8) {
    text_ = sanitise(utf8);
    caret_ = anchor_ = text_.size();
}

std::string EditBuffer::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void EditBuffer::insert(std::string_view utf8) {
    std::string clean = sanitise(utf8);
    // Return or Escape type only a control character; that must not wipe out a selection.
    if (clean.empty()) return;
    // Must come before the insertion, since it moves the caret to the selection's start.
    deleteSelection();
    text_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
}

bool EditBuffer::deleteSelection() {
    if (!hasSelection()) return false;
    std::size_t start = selectionStart();
    text_.erase(start, selectionEnd() - start);
    caret_ = anchor_ = start;
    return true;
}

bool EditBuffer::backspace() {
    if (deleteSelection()) return true;
    if (caret_ == 0) return false;
    // Without a selection, one code point goes, however many bytes it has.
    std::size_t start = previousBoundary(caret_);
    text_.erase(start, caret_ - start);
    caret_ = anchor_ = start;
    return true;
}

bool EditBuffer::deleteForward() {
    if (deleteSelection()) return true;
    if (caret_ == text_.size()) return false;
    // The caret stays put and the following text closes up to it; the anchor already equals it
    // here.
    text_.erase(caret_, nextBoundary(caret_) - caret_);
    return true;
}

void EditBuffer::moveLeft(bool extend) {
    // A plain move with a selection only collapses it to its left edge, without stepping further.
    if (hasSelection() && !extend) {
        caret_ = anchor_ = selectionStart();
        return;
    }
    placeCaret(previousBoundary(caret_), extend);
}

void EditBuffer::moveRight(bool extend) {
    if (hasSelection() && !extend) {
        caret_ = anchor_ = selectionEnd();
        return;
    }
    placeCaret(nextBoundary(caret_), extend);
}

void EditBuffer::moveHome(bool extend) { placeCaret(0, extend); }

void EditBuffer::moveEnd(bool extend) { placeCaret(text_.size(), extend); }

void EditBuffer::selectAll() {
    anchor_ = 0;
    // The caret goes to the end, so extending the selection afterwards moves that end.
    caret_ = text_.size();
}

// An index inside a code point is rounded down to its start, and one past the text becomes its
// end.
void EditBuffer::setCaret(std::size_t byteIndex) { placeCaret(boundaryAtOrBefore(byteIndex), false); }

void EditBuffer::extendTo(std::size_t byteIndex) { placeCaret(boundaryAtOrBefore(byteIndex), true); }

void EditBuffer::placeCaret(std::size_t byteIndex, bool extend) {
    caret_ = byteIndex;
    if (!extend) anchor_ = caret_;
}

std::size_t EditBuffer::boundaryAtOrBefore(std::size_t byteIndex) const {
    std::size_t at = std::min(byteIndex, text_.size());
    while (at > 0 && at < text_.size() && isContinuation(static_cast<unsigned char>(text_[at]))) --at;
    return at;
}

std::size_t EditBuffer::previousBoundary(std::size_t byteIndex) const {
    if (byteIndex == 0) return 0;
    // Starting one byte back guarantees a step: from 2 after a two-byte character, it tries 1, a
    // continuation byte, and stops at 0.
    return boundaryAtOrBefore(byteIndex - 1);
}

std::size_t EditBuffer::nextBoundary(std::size_t byteIndex) const {
    // Clamped, so at the text's end the result is that end again.
    std::size_t at = std::min(byteIndex + 1, text_.size());
    while (at < text_.size() && isContinuation(static_cast<unsigned char>(text_[at]))) ++at;
    return at;
}

}  // namespace tixing::platform::window
