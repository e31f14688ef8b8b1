#pragma once

#include <string>

#include "platform/window/x11/color.h"
#include "platform/window/controls/control.h"
#include "platform/window/text/text.h"

namespace tixing::platform::window {

struct TextStyle {
    Font font;
    Color foreground;
    Color background;
};

// A text on one line, centred in its rectangle; a text too long for it is cut at both edges.
class Label final : public Control {
public:
    Label(Rect rect, std::string text, TextStyle style)
        : Control(rect), text_(std::move(text), style.font), style_(std::move(style)) {}
    void paint(cairo_t* cr) override;

private:
    FixedText text_;
    TextStyle style_;
};

}  // namespace tixing::platform::window
