#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/selection_owner.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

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
    ASSERT_GE(shown, 0) << "not a time of day: " << *time;
    // At the start or just after it, across midnight too; a time before the start wraps to a day less a little.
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
        images.push_back(
            {width,
             {cardinals.begin() + static_cast<long>(i) + 2, cardinals.begin() + static_cast<long>(i + 2 + count)}});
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

bool placedAt(XProbe& probe, Window panel, Offset topLeft) {
    return probe.heard(
        [&] {
            Geometry at = probe.geometry(panel);
            return at.x == topLeft.x && at.y == topLeft.y;
        },
        5s);
}

TEST_F(PanelTest, ADragThatBeginsOnAFieldMovesThePanelByThePointersTravelAndSelectsNothing) {
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, false, "abcdefghijkl");
    Geometry before = probe.geometry(panel);
    // From the text field, away from where typeInto clicked, so that the press is no double click.
    screen.drag(panel, {120, 50}, {-300, -200});
    EXPECT_TRUE(placedAt(probe, panel, {before.x - 300, before.y - 200}))
        << probe.geometry(panel).x << "," << probe.geometry(panel).y;
    Geometry after = probe.geometry(panel);
    EXPECT_EQ(after.width, 200);
    EXPECT_EQ(after.height, 100);
    // The press put the caret after the text; had the drag selected some of it, typing would replace it.
    probe.type("X");
    EXPECT_EQ(screen.copyField(panel, false), "abcdefghijklX");
}

// Where a press on the button goes before its release, and whether it is then a click.
struct Press {
    const char* name;
    std::vector<Offset> path;  // pointer offsets from the press point
    Offset panelMoves;
    bool clicks;
};

void PrintTo(const Press& press, std::ostream* out) { *out << press.name; }

class ButtonPressTest : public PanelTest, public ::testing::WithParamInterface<Press> {};

TEST_P(ButtonPressTest, ADragMovesThePanelAndStartsNothingWhileAJitterStillClicks) {
    const Press& press = GetParam();
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, true, secondsFromNow(3600).text);
    Geometry before = probe.geometry(panel);
    const Offset on{before.x + 100, before.y + 81};
    probe.movePointer(on.x, on.y);
    const unsigned long raised = probe.screenPixel(before.x + 20, before.y + 75);  // the button's face
    probe.press(1);
    // Moved only once the button shows it is held: a window manager that holds the press back
    // meanwhile would hand it over where the pointer has gone, and there would be no travel.
    ASSERT_TRUE(waitUntil([&] { return probe.screenPixel(before.x + 20, before.y + 75) != raised; }))
        << "the button did not sink";
    for (Offset offset : press.path) probe.movePointer(on.x + offset.x, on.y + offset.y);
    // Released once the panel has followed the pointer, as a hand does: over the button again.
    const Offset moved{before.x + press.panelMoves.x, before.y + press.panelMoves.y};
    EXPECT_TRUE(placedAt(probe, panel, moved)) << probe.geometry(panel).x << "," << probe.geometry(panel).y;
    probe.release(1);

    // A plain click afterwards opens a notice of its own: once it is up, one the press started
    // would have been started before it. None may follow it.
    screen.clickButton(panel);
    const std::size_t expected = press.clicks ? 2 : 1;
    EXPECT_EQ(screen.waitForNotices(expected).size(), expected);
    EXPECT_FALSE(probe.heard([&] { return screen.windowsSized(600, 50).size() > expected; }, 1s));
}

INSTANTIATE_TEST_SUITE_P(
    , ButtonPressTest,
    ::testing::Values(Press{"Still", {}, {0, 0}, true}, Press{"Jitter", {{3, -2}, {-2, 4}, {1, 1}}, {0, 0}, true},
                      Press{"Drag", {{-30, -20}, {-150, -100}, {-300, -200}}, {-300, -200}, false}),
    [](const ::testing::TestParamInfo<Press>& param) { return std::string(param.param.name); });

TEST(PanelKeys, ReturnOrKeypadEnterInEitherFieldConfirmsAndTypesNothing) {
    SpeechService service;
    Program program(service.settings());
    Screen screen(program);
    Window panel = screen.waitForPanel();
    const std::string time = secondsFromNow(3600).text;
    screen.typeInto(panel, false, "喝水");
    screen.typeInto(panel, true, time);
    screen.probe().key("Return");
    screen.clickTextField(panel);
    screen.probe().key("KP_Enter");
    EXPECT_EQ(screen.waitForNotices(2).size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() == 2; }, 8s));
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"任务部署完成！", "任务部署完成！"}));
    EXPECT_EQ(screen.copyField(panel, true), time);
    EXPECT_EQ(screen.copyField(panel, false), "喝水");
}

// Ten thousand characters of Chinese and ASCII, repeated to a mebibyte and a little more.
std::string mebibyteOfText() {
    std::string text;
    while (text.size() < (1u << 20)) text += "提醒事项 long ";
    return text;
}

// The first characters of a text made of repeats of "提醒事项 long ".
std::string firstCharacters(std::size_t count) {
    const char* piece[] = {"提", "醒", "事", "项", " ", "l", "o", "n", "g", " "};
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece[i % 10];
    return text;
}

TEST_F(PanelTest, AMebibytePasteIsCutToTheFieldsBoundAndThePanelStillAnswers) {
    Window panel = screen.waitForPanel();
    const struct {
        bool timeField;
        std::size_t bound;
        Answering answering;
    } fields[] = {
        {false, 2048, {}},
        {true, 64, {}},
        // In 4 KiB chunks, as owners do for text larger than one request can carry: the field stops
        // reading at its bound, and the owner still gets to the end of its transfer.
        {false, 2048, {Answering::utf8, 4096}},
        {true, 64, {Answering::utf8, 4096}},
        // An owner that stops sending once the field has all it keeps: the paste is not held up.
        {false, 2048, {Answering::utf8, 4096, 2}},
        {true, 64, {Answering::utf8, 4096, 1}},
    };
    for (const auto& field : fields) {
        const bool stalls = field.answering.stallAfter < Answering{}.stallAfter;
        SCOPED_TRACE(std::string(field.timeField ? "time field" : "text field") +
                     (field.answering.chunk == 0 ? " in one property"
                      : stalls                   ? " in INCR chunks that stop"
                                                 : " in INCR chunks"));
        {
            // Destroyed only once its text was handed over, its transfer ended, or it has stalled.
            SelectionOwner clipboard("CLIPBOARD", mebibyteOfText(), field.answering);
            field.timeField ? screen.clickTimeField(panel) : screen.clickTextField(panel);
            // Emptied first, so that a paste that never came shows.
            probe.key("a", "Control_L");
            probe.key("BackSpace");
            probe.key("v", "Control_L");
            ASSERT_TRUE(waitUntil([&] {
                return stalls ? clipboard.chunksSent() == static_cast<int>(field.answering.stallAfter)
                              : clipboard.handedOver() > 0;
            }));
        }
        EXPECT_EQ(screen.copyField(panel, field.timeField), firstCharacters(field.bound));
        // Typing at the bound adds nothing.
        probe.key("End");
        probe.type("x");
        EXPECT_EQ(screen.copyField(panel, field.timeField), firstCharacters(field.bound));
    }
    screen.clickButton(panel);
    EXPECT_EQ(screen.waitForNotices(1).size(), 1u) << "the panel answers a click";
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
    EXPECT_TRUE(probe.waitFor("panel to leave the screen", [&] { return !probe.viewable(panel); }))
        << "the panel leaves the screen at once";
    auto status = program.waitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace tixing::testing
