/*
 * Feeds pointer motions to a press at (100, 100) and checks at which of them, if any, it becomes a
 * drag, and that a release resets the gesture.
 */
#include "platform/window/controls/press_gesture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tixing::platform::window {
namespace {

TEST(PressGesture, APressStaysAClickWithinTheSlopAndTurnsIntoADragForGoodBeyondIt) {
    struct Case {
        const char* what;
        std::vector<Point> motion;  // screen points after a press at (100, 100)
        bool drags;
        int dragsAtMotion = -1;  // the index of the motion that turned the press into a drag
    };
    // The slop is four pixels on each axis, inclusive: (96, 104) is 4 off both ways and still a
    // click, while (105, 100) is 5 off and a drag.
    const Case cases[] = {
        {"still", {}, false},
        {"a jitter within the slop", {{103, 99}, {96, 104}, {104, 96}, {100, 100}}, false},
        {"one pixel beyond it across", {{102, 100}, {105, 100}}, true, 1},
        {"one pixel beyond it upwards", {{100, 95}}, true, 0},
        {"back over the press point after leaving it", {{120, 110}, {100, 100}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressGesture gesture;
        gesture.pressed({100, 100});
        int turnedAt = -1;
        for (std::size_t i = 0; i < c.motion.size(); ++i) {
            // moved() answers true just for the motion that starts the drag; dragging() stays true
            // after it, even back at (100, 100).
            if (gesture.moved(c.motion[i])) {
                EXPECT_EQ(turnedAt, -1) << "a press turns into a drag once";
                turnedAt = static_cast<int>(i);
            }
        }
        EXPECT_EQ(gesture.dragging(), c.drags);
        EXPECT_EQ(turnedAt, c.dragsAtMotion);
        gesture.released();
        EXPECT_FALSE(gesture.dragging());
        EXPECT_FALSE(gesture.moved({300, 300})) << "motion without a press is no drag";
    }
}

}  // namespace
}  // namespace tixing::platform::window
