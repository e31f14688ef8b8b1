/*
 * Fills the label's area, then draws its line over it, in coordinates relative to the control.
 */
#include "platform/window/controls/label.h"

namespace tixing::platform::window {

void Label::paint(cairo_t* cr) {
    Rect area{0, 0, rect().width, rect().height};
    fillRect(cr, area, style_.background);
    drawCentred(cr, area, text_.line(host().pango()), style_.foreground);
}

}  // namespace tixing::platform::window
