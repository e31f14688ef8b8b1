/*
 * Walks the text once in the constructor, recording the byte offset of each cursor position, and
 * answers the four lookups by binary search in that list. The list starts with 0 even for an empty
 * text, so it always has an entry to return. It describes the text as it was then: an edited text
 * needs a new object.
 */
#include "platform/window/controls/grapheme_boundaries.h"

#include <pango/pango.h>

#include <algorithm>

#include "platform/utf8.h"

namespace tixing::platform::window {

GraphemeBoundaries::GraphemeBoundaries(std::string_view valid) {
    const std::size_t characters = utf8::length(valid);
    // One attribute for every character and one for the text's end. No language changes where a
    // cluster ends.
    std::vector<PangoLogAttr> attributes(characters + 1);
    pango_get_log_attrs(valid.data(), static_cast<int>(valid.size()), -1, nullptr, attributes.data(),
                        static_cast<int>(attributes.size()));
    offsets_.push_back(0);
    std::size_t at = 0;
    for (std::size_t i = 1; i <= characters; ++i) {
        at = utf8::nextStart(valid, at);
        // The last character's end is kept whatever its attribute says, so back() serves as the
        // upper limit.
        if (attributes[i].is_cursor_position || i == characters) offsets_.push_back(at);
    }
}

std::size_t GraphemeBoundaries::atOrBefore(std::size_t byteIndex) const {
    // Offset 0 is never greater than byteIndex, so upper_bound cannot return begin() and std::prev
    // is valid.
    return *std::prev(std::upper_bound(offsets_.begin(), offsets_.end(), byteIndex));
}

std::size_t GraphemeBoundaries::atOrAfter(std::size_t byteIndex) const {
    auto found = std::lower_bound(offsets_.begin(), offsets_.end(), byteIndex);
    return found == offsets_.end() ? offsets_.back() : *found;
}

std::size_t GraphemeBoundaries::before(std::size_t byteIndex) const {
    auto found = std::lower_bound(offsets_.begin(), offsets_.end(), byteIndex);
    // Strictly before: with offsets 0, 1, 4, both 3 and 4 give 1.
    return found == offsets_.begin() ? 0 : *std::prev(found);
}

std::size_t GraphemeBoundaries::after(std::size_t byteIndex) const {
    auto found = std::upper_bound(offsets_.begin(), offsets_.end(), byteIndex);
    return found == offsets_.end() ? offsets_.back() : *found;
}

}  // namespace tixing::platform::window
