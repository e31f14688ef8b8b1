#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/window/x11/scale.h"

namespace tixing::platform::window {
namespace {

TEST(Scale, IsXftDpiOver96RoundedToAQuarterAndNeverBelowOne) {
    struct Case {
        double dpi;
        double factor;
    };
    const Case cases[] = {
        {96, 1},
        {192, 2},
        {144, 1.5},
        {120, 1.25},
        {168, 1.75},
        {288, 3},
        {100, 1},
        {107, 1},     // 1.11 is nearer 1 than 1.25
        {109, 1.25},  // 1.14 nearer 1.25
        {200, 2},
        {72, 1},
        {48, 1},
        {0, 1},
        {-192, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& c : cases) {
        Scale scale = Scale::forDotsPerInch(c.dpi);
        EXPECT_EQ(scale.factor(), c.factor) << c.dpi << " dpi";
        // Text is laid out at the resolution the geometry follows, not at the display's own.
        EXPECT_EQ(scale.dotsPerInch(), 96 * c.factor) << c.dpi << " dpi";
    }
    EXPECT_EQ(Scale().factor(), 1);
}

TEST(Scale, ChangesNothingAtOneAndScalesRectanglesByTheirEdges) {
    struct Case {
        double dpi;
        Rect at96;
        Rect scaled;
    };
    const Case cases[] = {
        {96, {1, 1, 198, 98}, {1, 1, 198, 98}},
        {192, {1, 1, 198, 98}, {2, 2, 396, 196}},
        {192, {160, 9, 30, 20}, {320, 18, 60, 40}},
        // At 1.25 the canvas still leaves the 250 x 125 window a margin of one pixel on every side.
        {120, {1, 1, 198, 98}, {1, 1, 248, 123}},
        {120, {0, 0, 200, 100}, {0, 0, 250, 125}},
        // A label stays above its field, as it stands one pixel above it at 96 dpi.
        {120, {10, 10, 140, 20}, {13, 13, 175, 25}},
        {120, {160, 9, 30, 20}, {200, 11, 38, 25}},
        {168, {10, 69, 180, 25}, {18, 121, 315, 44}},
    };
    for (const auto& c : cases) {
        Scale scale = Scale::forDotsPerInch(c.dpi);
        EXPECT_EQ(scale(c.at96), c.scaled) << c.dpi << " dpi, " << c.at96.x << "," << c.at96.y;
    }
    EXPECT_EQ(Scale::forDotsPerInch(192)(40), 80);
    EXPECT_EQ(Scale::forDotsPerInch(120)(1), 1);
    EXPECT_EQ(Scale::forDotsPerInch(144)(1), 2);  // a half rounds up: a line never vanishes
}

}  // namespace
}  // namespace tixing::platform::window
