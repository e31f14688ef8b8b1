#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/window/text/text.h"

namespace tixing::platform::window {

// The texts of a menu's rows. Laying a text out is what posting a long menu costs most, so a row's
// text is laid out only once the row comes into view, and kept for as long as the menu lists it;
// until then its width is told from its characters. A row shows only as much of a long text as it
// has room for: the rest, which never shows, is not laid out either.
class MenuRowTexts {
public:
    // What a row shows of a text: its first length bytes, about estimatedWidth pixels wide.
    struct Shown {
        std::size_t length = 0;
        int estimatedWidth = 0;
    };

    // maxEms: how wide a row's text may be, in ems of the font, less padding pixels; a longer
    // one is cut with "…". 0 leaves texts as wide as they are.
    MenuRowTexts(Font font, int maxEms, int padding);

    // Before each posting: the font's figures on the window's context, which the rest uses.
    void begin(PangoContext* context);
    int maxWidth() const { return maxWidth_; }  // in pixels, -1 for none
    Shown shown(std::string_view text);
    // Lets go of the texts laid out that are not among these.
    void keepOnly(const std::unordered_set<std::string_view>& shownTexts);
    const TextLine& line(std::string_view shownText);  // laid out if it is not yet
    const TextLine* laidOut(std::string_view shownText) const;

private:
    int advanceOf(char32_t character);

    Font font_;
    int maxEms_;
    int padding_;
    PangoContext* context_ = nullptr;
    int emUnits_ = 0;  // an em in Pango units
    int maxWidth_ = -1;
    // Characters' advances on their own, in Pango units.
    std::unordered_map<char32_t, int> advances_;
    std::unordered_map<std::string, std::unique_ptr<TextLine>> lines_;  // by what they show
};

}  // namespace tixing::platform::window
