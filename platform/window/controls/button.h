#pragma once

#include <functional>
#include <string>

#include "platform/window/controls/control.h"
#include "platform/window/controls/label.h"

namespace tixing::platform::window {

// A push button: raised while up, sunken while the left button holds it down; its action runs when
// the button is released over it, so a press can still be taken back by moving off it, or by
// dragging the window with it.
class Button final : public Control {
public:
    Button(Rect rect, std::string text, TextStyle style, std::function<void()> action)
        : Control(rect), text_(std::move(text), style.font), style_(std::move(style)), action_(std::move(action)) {}

    void paint(cairo_t* cr) override;
    void pointerPressed(const PointerEvent& event) override;
    void pointerMoved(const PointerEvent& event) override;
    void pointerReleased(const PointerEvent& event) override;
    void pointerCancelled() override;

private:
    bool over(const PointerEvent& event) const { return rect().contains(event.window); }
    void setSunken(bool sunken);

    FixedText text_;
    TextStyle style_;
    std::function<void()> action_;
    bool held_ = false;
    bool sunken_ = false;
};

}  // namespace tixing::platform::window
