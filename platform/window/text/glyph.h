#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// The coverage of one character as Pango draws it, kept so that it can be drawn again without a font.
struct Glyph {
    int left = 0;  // the mask's top-left, from the top-left of a line laid out from this character
    int top = 0;
    int advance = 0;     // where the next character of a line starts, from this one's start
    int lineHeight = 0;  // the height of a line of this character alone
    int width = 0;
    int height = 0;
    std::vector<unsigned char> alpha;  // A8, in rows of cairo's stride for the width

    int stride() const { return cairo_format_stride_for_width(CAIRO_FORMAT_A8, width); }
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// Paints the cairo context's source through the glyph's coverage, its line's top-left at lineTopLeft.
void drawGlyph(cairo_t* cr, const Glyph& glyph, Point lineTopLeft);

// A line made of kept glyphs, placed one after another.
struct ComposedLine {
    struct Placed {
        std::shared_ptr<const Glyph> glyph;
        int x = 0;                  // the character's start on the line
        std::size_t byteStart = 0;  // its first byte in the line's text
    };
    std::vector<Placed> glyphs;
    Size size;
    std::size_t length = 0;  // of the line's text, in bytes
};

}  // namespace tixing::platform::window
