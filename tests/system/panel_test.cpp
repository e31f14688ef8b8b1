#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdlib>
#include <ctime>

#include "tests/system/program.h"

namespace tixing::testing {
namespace {

int secondsOfDay(const std::string& hhmmss) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(hhmmss.c_str(), "%2d:%2d:%2d", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

int secondsOfDayNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

class PanelTest : public ::testing::Test {
protected:
    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
};

TEST_F(PanelTest, SitsFixedBorderlessAndTranslucentInTheLowerRightCornerShowingTheStartTime) {
    int startedAt = secondsOfDayNow();
    Window panel = screen.waitForPanel();
    Geometry geometry = probe.geometry(panel);
    EXPECT_EQ(geometry.x, probe.screenWidth() - 200);
    EXPECT_EQ(geometry.y, probe.screenHeight() - 140);
    EXPECT_EQ(geometry.width, 200);
    EXPECT_EQ(geometry.height, 100);
    EXPECT_EQ(probe.cardinals(panel, "_NET_WM_WINDOW_OPACITY"),
              std::vector<long>{static_cast<long>(0.6 * 0xFFFFFFFFu)});
    EXPECT_EQ(probe.cardinals(panel, "_NET_FRAME_EXTENTS"), (std::vector<long>{0, 0, 0, 0}));
    auto hints = probe.normalHints(panel);
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->min_width, 200);
    EXPECT_EQ(hints->max_width, 200);
    EXPECT_EQ(hints->min_height, 100);
    EXPECT_EQ(hints->max_height, 100);
    auto state = probe.atomNames(panel, "_NET_WM_STATE");
    EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end())
        << "the panel is not kept on top";
    saveScreenshot("panel");

    auto time = screen.copyField(panel, true);
    ASSERT_TRUE(time);
    ASSERT_EQ(time->size(), 8u) << *time;
    int shown = secondsOfDay(*time);
    EXPECT_GE((shown - startedAt + 86400) % 86400, 0);
    EXPECT_LE((shown - startedAt + 86400) % 86400, 2) << *time;
}

// One of the images of a _NET_WM_ICON, its pixels 0xAARRGGBB.
struct IconImage {
    long size = 0;
    std::vector<long> pixels;
    long at(long x, long y) const {  // in the units of a 64 × 64 drawing
        return pixels[static_cast<std::size_t>(y * size / 64 * size + x * size / 64)];
    }
};

// The same ARGB colour, give or take cairo's rounding of each channel.
bool sameColour(long pixel, long expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs((pixel >> shift & 0xFF) - (expected >> shift & 0xFF)) > 1) return false;
    }
    return true;
}

std::vector<IconImage> iconImages(const std::vector<long>& cardinals) {
    std::vector<IconImage> images;
    for (std::size_t i = 0; i + 2 <= cardinals.size();) {
        long width = cardinals[i], height = cardinals[i + 1];
        std::size_t count = static_cast<std::size_t>(width * height);
        if (width != height || width <= 0 || i + 2 + count > cardinals.size()) return {};  // malformed
        images.push_back({width, {cardinals.begin() + static_cast<long>(i) + 2,
                                  cardinals.begin() + static_cast<long>(i + 2 + count)}});
        i += 2 + count;
    }
    return images;
}

TEST_F(PanelTest, ShowsInTaskBarsUnderItsNameClassAndIcon) {
    Window panel = screen.waitForPanel();
    EXPECT_EQ(probe.title(panel), "提醒");
    XTextProperty name{};
    ASSERT_TRUE(XGetWMName(probe.display(), panel, &name));
    char** list = nullptr;
    int count = 0;
    ASSERT_GE(Xutf8TextPropertyToTextList(probe.display(), &name, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0], "提醒") << "WM_NAME, for window managers that read no _NET_WM_NAME";
    XFreeStringList(list);
    XFree(name.value);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(probe.display(), panel, &hint));
    EXPECT_STREQ(hint.res_name, "tixing");
    EXPECT_STREQ(hint.res_class, "Tixing");
    XFree(hint.res_name);
    XFree(hint.res_class);

    auto images = iconImages(probe.cardinals(panel, "_NET_WM_ICON"));
    std::vector<long> sizes;
    for (const IconImage& image : images) sizes.push_back(image.size);
    EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64}));
    for (const IconImage& image : images) {
        SCOPED_TRACE(image.size);
        EXPECT_EQ(image.at(1, 62) >> 24 & 0xFF, 0) << "a corner shows what is behind";
        EXPECT_PRED2(sameColour, image.at(32, 50), 0xFF111111) << "the clock's face, opaque";
        EXPECT_PRED2(sameColour, image.at(14, 12), 0xFFE8A33D) << "a bell, opaque";
    }
}

TEST_F(PanelTest, FieldsTakeChineseAndAsciiExactlyAsTyped) {
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, false, " 开会 at 3pm ");
    screen.typeInto(panel, true, "  8:5:3");
    EXPECT_EQ(screen.copyField(panel, false), " 开会 at 3pm ");
    EXPECT_EQ(screen.copyField(panel, true), "  8:5:3");
}

TEST_F(PanelTest, ADragThatBeginsOnAFieldMovesThePanelByThePointersTravel) {
    Window panel = screen.waitForPanel();
    Geometry before = probe.geometry(panel);
    screen.drag(panel, {70, 50}, {-300, -200});  // from the text field
    EXPECT_TRUE(waitUntil([&] {
        Geometry after = probe.geometry(panel);
        return after.x == before.x - 300 && after.y == before.y - 200;
    })) << probe.geometry(panel).x
        << "," << probe.geometry(panel).y;
    Geometry after = probe.geometry(panel);
    EXPECT_EQ(after.width, 200);
    EXPECT_EQ(after.height, 100);
}

TEST_F(PanelTest, RightClickOverTheButtonPostsTheMenuWhoseQuitEndsTheProgram) {
    Window panel = screen.waitForPanel();
    Geometry geometry = probe.geometry(panel);
    Window menu = screen.postMenu(panel, 60, 80);
    ASSERT_NE(menu, None);
    Geometry posted = probe.geometry(menu);
    // At the pointer, or above it where the screen's bottom edge leaves no room below.
    int x = geometry.x + 60;
    int y = geometry.y + 80;
    EXPECT_TRUE(posted.x == x && (posted.y == y || posted.y + posted.height == y))
        << posted.x << "," << posted.y << " " << posted.width << "x" << posted.height;
    saveScreenshot("menu");
    probe.click(1, posted.x + posted.width / 2, posted.y + posted.height / 2);
    EXPECT_TRUE(waitUntil([&] { return !probe.viewable(panel); })) << "the panel leaves the screen at once";
    auto status = program.waitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace tixing::testing
