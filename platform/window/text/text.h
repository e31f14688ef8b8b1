// The text room of the window layer (platform/window/rooms.cmake): lines of text laid out by Pango
// and drawn with Cairo, the font map every window shares and the font aliases. Over the x11 room's
// geometry and colours; it knows no control and no window.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/window/x11/color.h"
#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// A font by family and size in points, as "微软雅黑" at 10. Fontconfig resolves the family through
// our aliases to an installed CJK face.
struct Font {
    std::string family;
    int points = 10;
};

// Starts loading the font configuration and the font map that every window shares, on a thread of
// its own, so that it overlaps the program's first round trips to the X server. Call it once no
// thread may start with signals unblocked; without it, the first text loads them where it is.
void startLoadingFonts();

// The Pango context of one window: created and used on the window's thread only. Its font map is
// the one every window shares, so a face is opened and a text's fonts are chosen once per process.
class TextContext {
public:
    explicit TextContext(double dpi);
    ~TextContext();
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;
    PangoContext* get() const { return context_; }

private:
    PangoContext* context_ = nullptr;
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
    int preciseWidth() const;           // the logical width in Pango units, PANGO_SCALE to a pixel
    int xOfIndex(int byteIndex) const;  // left edge of the character at byteIndex (or the end)
    int indexAtX(int x) const;          // byte index of the character boundary nearest to x
    void draw(cairo_t* cr, Point topLeft, Color color) const;

private:
    PangoLayout* layout_ = nullptr;
};

// A text that never changes, laid out when first drawn and kept, so that a repaint does not shape
// it again.
class FixedText {
public:
    FixedText(std::string utf8, Font font) : utf8_(std::move(utf8)), font_(std::move(font)) {}
    const TextLine& line(PangoContext* context);

private:
    std::string utf8_;
    Font font_;
    std::unique_ptr<TextLine> line_;
};

// Draws the line centred in rect; what does not fit is cut off at both edges.
void drawCentred(cairo_t* cr, Rect rect, const TextLine& line, Color color);

void fillRect(cairo_t* cr, Rect rect, Color color);

// One em of a font on this context in pixels: its size in points at the context's resolution.
double emWidth(PangoContext* context, const Font& font);

}  // namespace tixing::platform::window
