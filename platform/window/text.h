#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/window/color.h"
#include "platform/window/geometry.h"

namespace tixing::platform::window {

// A font by family and size in points, as "微软雅黑" at 10. Fontconfig resolves the family through
// our aliases to an installed CJK face.
struct Font {
    std::string family;
    int points = 10;
};

// The Pango context of one window: created and used on the window's thread only.
class TextContext {
public:
    explicit TextContext(double dpi);
    ~TextContext();
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;
    PangoContext* get() const { return context_; }

private:
    PangoContext* context_;
};

// One line of text in one font. Newlines and other controls are shown, never obeyed: a line stays
// one line, and nothing wraps.
class TextLine {
public:
    // With a maximum width in pixels, a text wider than that is cut at its end with "…".
    TextLine(PangoContext* context, const Font& font, std::string_view utf8, int maxWidth = -1);
    ~TextLine();
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    Size size() const;                  // logical extents in pixels
    int xOfIndex(int byteIndex) const;  // left edge of the character at byteIndex (or the end)
    int indexAtX(int x) const;          // byte index of the character boundary nearest to x
    void draw(cairo_t* cr, Point topLeft, Color color) const;

private:
    PangoLayout* layout_;
};

// Draws text centred in rect on one line; what does not fit is cut off at both edges.
void drawCentredText(cairo_t* cr, PangoContext* context, Rect rect, std::string_view utf8, const Font& font,
                     Color color);

void fillRect(cairo_t* cr, Rect rect, Color color);

// One em of a font on this context in pixels: its size in points at the context's resolution.
double emWidth(PangoContext* context, const Font& font);

}  // namespace tixing::platform::window
