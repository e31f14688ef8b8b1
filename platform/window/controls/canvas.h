#pragma once

#include "platform/window/x11/color.h"
#include "platform/window/controls/control.h"

namespace tixing::platform::window {

// A plain area of one colour. It takes no focus and so never shows a focus border.
class Canvas final : public Control {
public:
    Canvas(Rect rect, Color background) : Control(rect), background_(background) {}
    void paint(cairo_t* cr) override;

private:
    Color background_;
};

}  // namespace tixing::platform::window
