#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tixing::platform::window {

// Where a caret may stand in a text and where a cut may fall: between its grapheme clusters, what a
// reader takes for one character (a letter with its accents, an emoji with its skin tone, a family
// of emoji joined by zero-width joiners, a flag), as Pango finds them. Positions are byte indices
// into the text, which must be well-formed UTF-8; its start and end are always boundaries.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(std::string_view valid);

    // The boundary at or before byteIndex (the text's end for anything past it), and at or after it.
    std::size_t atOrBefore(std::size_t byteIndex) const;
    std::size_t atOrAfter(std::size_t byteIndex) const;
    // The boundary before byteIndex and after it, the text's start and end at most.
    std::size_t before(std::size_t byteIndex) const;
    std::size_t after(std::size_t byteIndex) const;

private:
    std::vector<std::size_t> offsets_;  // ascending
};

}  // namespace tixing::platform::window
