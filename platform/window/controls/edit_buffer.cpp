#include "platform/window/controls/edit_buffer.h"

#include <algorithm>

#include "platform/utf8.h"
#include "platform/window/controls/grapheme_boundaries.h"

namespace tixing::platform::window {
namespace {

// C0, DEL and C1: the characters of Unicode's category Cc.
bool isControl(char32_t codePoint) { return g_unichar_iscntrl(codePoint); }

// What one line keeps of raw, up to count characters.
std::string keptCharacters(std::string_view raw, std::size_t count, std::size_t& kept) {
    std::string clean;
    // A huge paste is read only as far as it can be kept.
    clean.reserve(std::min(raw.size(), count));
    kept = 0;
    while (!raw.empty() && kept < count) {
        const auto codePoint = utf8::first(raw);
        if (!codePoint) {
            // Dropping only the offending byte lets the valid text right after it through.
            raw.remove_prefix(1);
            continue;
        }
        if (!isControl(codePoint->value)) {
            clean.append(raw.substr(0, codePoint->length));
            ++kept;
        }
        raw.remove_prefix(codePoint->length);
    }
    return clean;
}

}  // namespace

std::string EditBuffer::sanitise(std::string_view raw, std::size_t maxLength) {
    std::size_t kept = 0;
    if (maxLength == unbounded) return keptCharacters(raw, unbounded, kept);
    // One character beyond the bound tells whether the cluster at the bound goes on past it.
    std::string clean = keptCharacters(raw, maxLength + 1, kept);
    if (kept <= maxLength) return clean;
    const std::size_t bound = utf8::startAtOrBefore(clean, clean.size() - 1);
    clean.resize(GraphemeBoundaries(clean).atOrBefore(bound));
    return clean;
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
    std::size_t kept = 0;
    keptCharacters(paste, fits + 1, kept);
    return kept > fits;
}

void EditBuffer::insert(std::string_view utf8) {
    std::string clean = sanitise(utf8, room());
    // Return or Escape type only a control character, and a full field takes nothing more; neither
    // may wipe out a selection.
    if (clean.empty()) return;
    // In one step: deleting the selection first could leave the caret elsewhere, where the deletion
    // alone would have joined characters into one cluster.
    const std::size_t start = selectionStart();
    text_.replace(start, selectionEnd() - start, clean);
    settleCaret(start + clean.size(), true);
}

bool EditBuffer::deleteSelection() {
    if (!hasSelection()) return false;
    std::size_t start = selectionStart();
    text_.erase(start, selectionEnd() - start);
    settleCaret(start, false);
    return true;
}

bool EditBuffer::backspace() {
    if (deleteSelection()) return true;
    if (caret_ == 0) return false;
    std::size_t start = GraphemeBoundaries(text_).before(caret_);
    text_.erase(start, caret_ - start);
    settleCaret(start, false);
    return true;
}

bool EditBuffer::deleteForward() {
    if (deleteSelection()) return true;
    if (caret_ == text_.size()) return false;
    text_.erase(caret_, GraphemeBoundaries(text_).after(caret_) - caret_);
    settleCaret(caret_, false);
    return true;
}

void EditBuffer::moveLeft(bool extend) {
    if (hasSelection() && !extend) {
        caret_ = anchor_ = selectionStart();
        return;
    }
    placeCaret(GraphemeBoundaries(text_).before(caret_), extend);
}

void EditBuffer::moveRight(bool extend) {
    if (hasSelection() && !extend) {
        caret_ = anchor_ = selectionEnd();
        return;
    }
    placeCaret(GraphemeBoundaries(text_).after(caret_), extend);
}

void EditBuffer::moveHome(bool extend) { placeCaret(0, extend); }

void EditBuffer::moveEnd(bool extend) { placeCaret(text_.size(), extend); }

void EditBuffer::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

void EditBuffer::setCaret(std::size_t byteIndex) { placeCaret(GraphemeBoundaries(text_).atOrBefore(byteIndex), false); }

void EditBuffer::extendTo(std::size_t byteIndex) { placeCaret(GraphemeBoundaries(text_).atOrBefore(byteIndex), true); }

void EditBuffer::placeCaret(std::size_t byteIndex, bool extend) {
    caret_ = byteIndex;
    if (!extend) anchor_ = caret_;
}

void EditBuffer::settleCaret(std::size_t byteIndex, bool forward) {
    const GraphemeBoundaries boundaries(text_);
    caret_ = anchor_ = forward ? boundaries.atOrAfter(byteIndex) : boundaries.atOrBefore(byteIndex);
}

}  // namespace tixing::platform::window
