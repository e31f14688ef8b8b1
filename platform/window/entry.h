#pragma once

#include <string>

#include "platform/window/color.h"
#include "platform/window/control.h"
#include "platform/window/text.h"

namespace tixing::platform::window {

// A single-line text field with the default look of a desktop entry: white field, black text, a thin
// sunken border and a caret while it has focus. See EditBuffer for the editing it offers.
class Entry final : public Control {
public:
    Entry(Rect rect, Font font);

    // The content as UTF-8, exactly as typed or set; never trimmed.
    std::string text() const;
    void setText(std::string utf8);

    void paint(cairo_t* cr) override;
    bool acceptsFocus() const override { return true; }
    void focusChanged(bool focused) override;
    void pointerPressed(const PointerEvent& event) override;
    void pointerMoved(const PointerEvent& event) override;
    void pointerReleased(const PointerEvent& event) override;
    void keyPressed(const KeyEvent& event) override;
};

}  // namespace tixing::platform::window
