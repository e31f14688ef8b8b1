#include "platform/window/controls/edit_buffer.h"

#include <algorithm>

#include "platform/utf8.h"

namespace tixing::platform::window {
namespace {

// C0, DEL and C1: the characters of Unicode's category Cc.
bool isControl(char32_t codePoint) { return g_unichar_iscntrl(codePoint); }

}  // namespace

std::string EditBuffer::sanitise(std::string_view raw, std::size_t maxLength) {
    std::string kept;
    // A huge paste is read only as far as it can be kept.
    kept.reserve(std::min(raw.size(), maxLength));
    std::size_t length = 0;
    while (!raw.empty() && length < maxLength) {
        const auto codePoint = utf8::first(raw);
        if (!codePoint) {
            // Dropping only the offending byte lets the valid text right after it through.
            raw.remove_prefix(1);
            continue;
        }
        if (!isControl(codePoint->value)) {
            kept.append(raw.substr(0, codePoint->length));
            ++length;
        }
        raw.remove_prefix(codePoint->length);
    }
    return kept;
}

void EditBuffer::setText(std::string_view utf8) {
    text_ = sanitise(utf8, maxLength_);
    caret_ = anchor_ = text_.size();
}

std::string EditBuffer::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

std::size_t EditBuffer::room() const {
    const std::size_t kept = utf8::length(text_) - utf8::length(selectedText());
    return maxLength_ > kept ? maxLength_ - kept : 0;
}

bool EditBuffer::overflowsWith(std::string_view paste) const {
    if (maxLength_ == unbounded) return false;
    const std::size_t fits = room();
    return utf8::length(sanitise(paste, fits + 1)) > fits;
}

void EditBuffer::insert(std::string_view utf8) {
    std::string clean = sanitise(utf8, room());
    // Return or Escape type only a control character, and a full field takes nothing more; neither
    // may wipe out a selection.
    if (clean.empty()) return;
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
    std::size_t start = previousBoundary(caret_);
    text_.erase(start, caret_ - start);
    caret_ = anchor_ = start;
    return true;
}

bool EditBuffer::deleteForward() {
    if (deleteSelection()) return true;
    if (caret_ == text_.size()) return false;
    text_.erase(caret_, nextBoundary(caret_) - caret_);
    return true;
}

void EditBuffer::moveLeft(bool extend) {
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
    caret_ = text_.size();
}

void EditBuffer::setCaret(std::size_t byteIndex) { placeCaret(boundaryAtOrBefore(byteIndex), false); }

void EditBuffer::extendTo(std::size_t byteIndex) { placeCaret(boundaryAtOrBefore(byteIndex), true); }

void EditBuffer::placeCaret(std::size_t byteIndex, bool extend) {
    caret_ = byteIndex;
    if (!extend) anchor_ = caret_;
}

std::size_t EditBuffer::boundaryAtOrBefore(std::size_t byteIndex) const {
    return utf8::startAtOrBefore(text_, byteIndex);
}

std::size_t EditBuffer::previousBoundary(std::size_t byteIndex) const {
    if (byteIndex == 0) return 0;
    return boundaryAtOrBefore(byteIndex - 1);
}

std::size_t EditBuffer::nextBoundary(std::size_t byteIndex) const { return utf8::nextStart(text_, byteIndex); }

}  // namespace tixing::platform::window
