#include "ui/app_icon.h"

#include <cmath>

#include "platform/window/x11/window_icon.h"

namespace tixing {
namespace {

// In the units of app/tixing.svg's 64 × 64 view box.
void drawAlarmClock(cairo_t* cr, int size) {
    cairo_scale(cr, size / 64.0, size / 64.0);
    auto circle = [&](double x, double y, double radius) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    };
    cairo_set_source_rgb(cr, 0xE8 / 255.0, 0xA3 / 255.0, 0x3D / 255.0);  // the bells, #E8A33D
    circle(14, 12, 9);
    circle(50, 12, 9);
    cairo_fill(cr);
    circle(32, 36, 24);  // the face, #111111 like the panel, with a white rim
    cairo_set_source_rgb(cr, 0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);  // the hands, at three o'clock
    cairo_move_to(cr, 32, 20);
    cairo_line_to(cr, 32, 36);
    cairo_line_to(cr, 44, 36);
    cairo_stroke(cr);
}

}  // namespace

const std::vector<long>& appIcon() {
    static const std::vector<long> icon = platform::window::windowIcon({16, 32, 48, 64}, drawAlarmClock);
    return icon;
}

}  // namespace tixing
