#pragma once

#include <pango/pango.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/window/text/glyph.h"
#include "platform/window/text/text.h"

namespace tixing::platform::window {

// Glyphs by font and character, learnt from Pango's own drawing. A line can be composed from them
// only where Pango would place its characters side by side, each as it draws it alone: no kerning,
// no ligatures, no other font for a character than it takes alone. learn checks exactly that.
class GlyphCache {
public:
    // Lays out each character of the text alone and keeps what Pango draws of it, if those drawings
    // side by side are, pixel for pixel, what Pango draws of the whole line; returns whether they
    // were (if not, nothing of the text is kept).
    bool learn(PangoContext* context, const Font& font, std::string_view utf8);
    // The line, if every one of its characters is kept for the font.
    std::optional<ComposedLine> compose(const Font& font, std::string_view utf8) const;
    bool empty() const { return glyphs_.empty(); }

    // A form to keep in a file, and back: parse takes only what serialise could have made, of
    // sizes within bounds, and otherwise nothing.
    std::string serialise() const;
    static std::optional<GlyphCache> parse(std::string_view bytes);

    friend bool operator==(const GlyphCache& a, const GlyphCache& b);

private:
    using Key = std::tuple<std::string, int, std::string>;  // family, points, one character
    std::map<Key, std::shared_ptr<const Glyph>> glyphs_;
};

}  // namespace tixing::platform::window
