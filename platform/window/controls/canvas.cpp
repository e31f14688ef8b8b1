/*
 * Fills the control's full size from its own origin with one colour.
 */
#include "platform/window/controls/canvas.h"

#include "platform/window/text/text.h"

namespace tixing::platform::window {

void Canvas::paint(cairo_t* cr) { fillRect(cr, {0, 0, rect().width, rect().height}, background_); }

}  // namespace tixing::platform::window
