#include "platform/window/text/glyph.h"

namespace tixing::platform::window {

void drawGlyph(cairo_t* cr, const Glyph& glyph, Point lineTopLeft) {
    if (glyph.width <= 0 || glyph.height <= 0) return;
    // cairo only reads the pixels of a surface used as a mask.
    cairo_surface_t* mask = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(glyph.alpha.data()), CAIRO_FORMAT_A8, glyph.width, glyph.height, glyph.stride());
    cairo_mask_surface(cr, mask, lineTopLeft.x + glyph.left, lineTopLeft.y + glyph.top);
    cairo_surface_destroy(mask);
}

}  // namespace tixing::platform::window
