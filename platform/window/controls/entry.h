#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/x11/color.h"
#include "platform/window/controls/control.h"
#include "platform/window/controls/edit_buffer.h"
#include "platform/window/text/text.h"

namespace tixing::platform::window {

// A single-line text field with the default look of a desktop entry: white field, black text, a thin
// sunken border and a caret while it has focus. See EditBuffer for the editing it offers; it holds
// at most maxLength characters, and what is typed or pasted beyond them is dropped.
class Entry final : public Control {
public:
    Entry(Rect rect, Font font, std::size_t maxLength = EditBuffer::unbounded);

    // What Return or keypad Enter does in the field, as a dialog's default button would.
    void onActivate(std::function<void()> action) { onActivate_ = std::move(action); }

    // The content as UTF-8, exactly as typed or set; never trimmed.
    std::string text() const;
    void setText(std::string utf8);

    void paint(cairo_t* cr) override;
    bool acceptsFocus() const override { return true; }
    void focusChanged(bool focused) override;
    void pointerPressed(const PointerEvent& event) override;
    void pointerReleased(const PointerEvent& event) override;
    void pointerCancelled() override;
    void keyPressed(const KeyEvent& event) override;

private:
    // The text laid out in the entry's font, laid out again only when the text has changed.
    const TextLine& line();
    // Where the text's left edge lies inside the entry: the border, the padding, less the scroll.
    int textLeft() const;
    std::size_t indexAtWindowX(int windowX);
    // Keeps the caret inside the visible part of a text wider than the field.
    void scrollToCaret(const TextLine& line);
    // After every change: the caret stays in view, the input method follows it, the field repaints.
    void changed();

    bool moveCaret(const KeyEvent& event);
    void controlShortcut(const KeyEvent& event);
    void offerPrimary(Time time);
    void copy(Time time);
    void paste(Selection which, Time time);

    Font font_;
    EditBuffer buffer_;
    std::function<void()> onActivate_;
    std::unique_ptr<TextLine> line_;
    std::string lineText_;
    int scroll_ = 0;
    bool selecting_ = false;  // button 1 went down here and has not come up yet
    Time lastClick_ = CurrentTime;
    Point lastClickAt_;
};

}  // namespace tixing::platform::window
