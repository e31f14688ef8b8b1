#include <gtest/gtest.h>

#include "ui/placement.h"

namespace tixing {
namespace {

using platform::window::Point;
using platform::window::Size;

struct PlacementCase {
    Size screen;
    Size window;
    Point centred;
};

TEST(Placement, CentresWithHalvesCutTowardsZero) {
    const PlacementCase cases[] = {
        {{800, 600}, {600, 50}, {100, 275}},
        {{1920, 1080}, {600, 50}, {660, 515}},
        {{500, 400}, {600, 50}, {-50, 175}},  // wider than the screen
        {{599, 400}, {600, 50}, {0, 175}},    // -0.5 is cut to 0, not rounded down to -1
        {{801, 601}, {600, 50}, {100, 275}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(centredPosition(c.screen, c.window), c.centred)
            << c.screen.width << "x" << c.screen.height << " screen, " << c.window.width << " wide window";
    }
}

TEST(Placement, PutsThePanelAgainstTheRightEdgeAndFortyPixelsAboveTheBottom) {
    EXPECT_EQ(panelPosition({800, 600}, {200, 100}), (Point{600, 460}));
    EXPECT_EQ(panelPosition({1920, 1080}, {200, 100}), (Point{1720, 940}));
}

}  // namespace
}  // namespace tixing
