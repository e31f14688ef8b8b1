/*
 * Draws a bevelled button and turns pointer events into a run of its action. A left press sets
 * held_; while that lasts, moves sink or raise the face as the pointer enters or leaves, until a
 * release or a cancel clears it. The look changes only through setSunken, which requests the
 * repaint.
 */
#include "platform/window/controls/button.h"

namespace tixing::platform::window {
namespace {

Color shade(Color color, int delta) {
    auto channel = [delta](std::uint8_t value) {
        // Summed in int so that it can be clamped before narrowing: 0xd9 + 0x40 is 281 and becomes
        // 255 instead of wrapping to 25.
        int shaded = value + delta;
        return static_cast<std::uint8_t>(shaded < 0 ? 0 : shaded > 255 ? 255 : shaded);
    };
    return {channel(color.red), channel(color.green), channel(color.blue)};
}

}  // namespace

void Button::paint(cairo_t* cr) {
    const int width = rect().width;
    const int height = rect().height;
    Color face = sunken_ ? shade(style_.background, 0x22) : style_.background;
    Color light = shade(style_.background, 0x40);
    Color dark = shade(style_.background, -0x40);
    fillRect(cr, {0, 0, width, height}, face);
    // A one-pixel bevel: light above and left when raised, the other way round when sunken.
    Color topLeft = sunken_ ? dark : light;
    Color bottomRight = sunken_ ? light : dark;
    fillRect(cr, {0, 0, width, 1}, topLeft);
    fillRect(cr, {0, 0, 1, height}, topLeft);
    fillRect(cr, {0, height - 1, width, 1}, bottomRight);
    fillRect(cr, {width - 1, 0, 1, height}, bottomRight);
    int offset = sunken_ ? 1 : 0;
    drawCentred(cr, {1 + offset, 1 + offset, width - 2, height - 2}, text_.line(host().pango()), style_.foreground);
}

void Button::pointerPressed(const PointerEvent& event) {
    if (event.button != 1) return;
    held_ = true;
    setSunken(true);
}

void Button::pointerMoved(const PointerEvent& event) {
    if (held_) setSunken(over(event));
}

void Button::pointerCancelled() {
    held_ = false;
    setSunken(false);
}

void Button::pointerReleased(const PointerEvent& event) {
    if (event.button != 1 || !held_) return;
    held_ = false;
    // The button is raised and no longer held before the action runs; an empty action is skipped.
    setSunken(false);
    if (over(event) && action_) action_();
}

void Button::setSunken(bool sunken) {
    // Motion arrives repeatedly while held, so an unchanged state asks for no repaint.
    if (sunken_ == sunken) return;
    sunken_ = sunken;
    host().repaint();
}

}  // namespace tixing::platform::window
