#pragma once

#include <cstdlib>

#include "platform/window/x11/geometry.h"

namespace tixing::platform::window {

// How far, in pixels along either axis, the pointer may wander from where a button went down and the
// press still count as a click: the jitter of a hand that clicks. A double click allows the same.
inline constexpr int clickSlop = 4;

// Whether a press of the left button is a click or a drag of the window. The window decides it here
// and only here, for every control alike: as in every desktop toolkit, a press whose pointer goes
// further than clickSlop from where it began turns into a drag for good, and the control it began on
// gets no click and no selection from it.
class PressGesture {
public:
    void pressed(Point screen) {
        origin_ = screen;
        state_ = State::pressed;
    }

    // Motion with the button held; true once, at the motion that turns the press into a drag.
    bool moved(Point screen) {
        if (state_ != State::pressed) return false;
        if (std::abs(screen.x - origin_.x) <= clickSlop && std::abs(screen.y - origin_.y) <= clickSlop) return false;
        state_ = State::dragging;
        return true;
    }

    bool dragging() const { return state_ == State::dragging; }

    void released() { state_ = State::idle; }

private:
    enum class State { idle, pressed, dragging };

    State state_ = State::idle;
    Point origin_;
};

}  // namespace tixing::platform::window
