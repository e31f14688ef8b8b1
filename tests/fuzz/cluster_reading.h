#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "tests/fuzz/utf8_reading.h"

// Where the grapheme clusters of a text begin, as the fuzzers' checks see them: read from Pango's
// log attributes here, over the independent UTF-8 reading, and not through the code under test.
namespace tixing::fuzz {

// The byte index each cluster of a well-formed text starts at, then the text's size.
inline std::vector<std::size_t> clusterBoundaries(std::string_view text, const Utf8Reading& reading) {
    const std::size_t characters = reading.codePoints.size();
    std::vector<PangoLogAttr> attributes(characters + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, nullptr, attributes.data(),
                        static_cast<int>(attributes.size()));
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 0; i <= characters; ++i) {
        if (i == 0 || i == characters || attributes[i].is_cursor_position) boundaries.push_back(reading.starts[i]);
    }
    return boundaries;
}

}  // namespace tixing::fuzz
