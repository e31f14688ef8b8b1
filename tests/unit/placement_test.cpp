#include <gtest/gtest.h>

#include "ui/placement.h"

namespace tixing {
namespace {

using platform::window::Point;
using platform::window::Rect;
using platform::window::Size;

std::string describe(Rect monitor, Size window) {
    return std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "+" + std::to_string(monitor.x) +
           "+" + std::to_string(monitor.y) + " monitor, " + std::to_string(window.width) + "x" +
           std::to_string(window.height) + " window";
}

TEST(Placement, CentresOnTheMonitorWithHalvesCutTowardsZero) {
    struct Case {
        Rect monitor;
        Size window;
        Point centred;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, {600, 50}, {100, 275}},
        {{0, 0, 1920, 1080}, {600, 50}, {660, 515}},
        {{0, 0, 500, 400}, {600, 50}, {-50, 175}},  // wider than the monitor
        {{0, 0, 599, 400}, {600, 50}, {0, 175}},    // -0.5 is cut to 0, not rounded down to -1
        {{0, 0, 801, 601}, {600, 50}, {100, 275}},
        {{0, 0, 1920, 1080}, {1200, 100}, {360, 490}},    // a notice at twice the size
        {{1280, 0, 1600, 900}, {600, 50}, {1780, 425}},   // the primary monitor right of another
        {{0, 1080, 1920, 1200}, {600, 50}, {660, 1655}},  // and below one
        {{-1024, 0, 1024, 768}, {600, 50}, {-812, 359}},  // and left of the screen's origin
        {{1280, 0, 599, 400}, {600, 50}, {1280, 175}},    // the cut is of the half, not of the sum
    };
    for (const auto& c : cases) {
        EXPECT_EQ(centredPosition(c.monitor, c.window), c.centred) << describe(c.monitor, c.window);
    }
}

TEST(Placement, PutsThePanelAgainstTheMonitorsRightEdgeAndItsMarginAboveTheBottom) {
    struct Case {
        Rect monitor;
        Size panel;
        int margin;
        Point corner;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, {200, 100}, 40, {600, 460}},       {{0, 0, 1920, 1080}, {200, 100}, 40, {1720, 940}},
        {{0, 0, 1920, 1080}, {400, 200}, 80, {1520, 800}},  // at twice the size
        {{1280, 0, 1600, 900}, {200, 100}, 40, {2680, 760}},  {{0, 1080, 1920, 1200}, {200, 100}, 40, {1720, 2140}},
        {{-1024, 0, 1024, 768}, {200, 100}, 40, {-200, 628}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panelPosition(c.monitor, c.panel, c.margin), c.corner) << describe(c.monitor, c.panel);
    }
}

}  // namespace
}  // namespace tixing
