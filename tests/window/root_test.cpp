/*
 * Checks Root windows from outside against a running window manager, through window properties,
 * geometry and pointer input. Each WindowOnThread takes a setup function for its Root, and later
 * changes go through its dispatcher, so they run on the window's own thread. Tests first wait
 * until the window is viewable, because mapping is asynchronous and properties or clicks before
 * then prove nothing. Effects that arrive later are polled for rather than read once. The last
 * three tests cover how a loop ends: a close from the window manager, a quit, and a stop of the
 * whole program.
 */
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/tasks.h"
#include "platform/window/controls/canvas.h"
#include "platform/window/controls/label.h"
#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"

namespace tixing::testing {
namespace {

using namespace platform::window;

TEST(RootWindow, TellsTheWindowManagerItsFixedBorderlessTranslucentPlace) {
    WindowOnThread window([](Root& root) {
        root.setBorderless(true);
        root.setFixedGeometry({300, 200, 120, 80});
        root.setOpacity(0.6);
        root.setTitle("标题 title");
    });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));

    Geometry geometry = probe.geometry(window.xWindow());
    EXPECT_EQ(geometry.x, 300);
    EXPECT_EQ(geometry.y, 200);
    EXPECT_EQ(geometry.width, 120);
    EXPECT_EQ(geometry.height, 80);

    auto hints = probe.normalHints(window.xWindow());
    ASSERT_TRUE(hints);
    // Masked to three bits, so other size hints may be set freely. Equal minimum and maximum sizes
    // are what make the window unresizable, and StaticGravity makes the requested position mean
    // the window's own top-left corner, not that of a frame.
    EXPECT_EQ(hints->flags & (PMinSize | PMaxSize | PWinGravity), PMinSize | PMaxSize | PWinGravity);
    EXPECT_EQ(hints->min_width, 120);
    EXPECT_EQ(hints->max_width, 120);
    EXPECT_EQ(hints->min_height, 80);
    EXPECT_EQ(hints->max_height, 80);
    EXPECT_EQ(hints->win_gravity, StaticGravity);

    auto motif = probe.cardinals(window.xWindow(), "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
    // An absent property would give too few values, so the count is asserted before the third, the
    // decorations field, is read.
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[2], 0) << "no decorations";
    // Opacity is scaled to the 32-bit range, where 0xFFFFFFFF is opaque: 0.6 gives 2576980377. The
    // comparison is exact, so the window's own conversion must arrive at the same integer.
    EXPECT_EQ(probe.cardinals(window.xWindow(), "_NET_WM_WINDOW_OPACITY"),
              std::vector<long>{static_cast<long>(0.6 * 0xFFFFFFFFu)});
    EXPECT_EQ(probe.title(window.xWindow()), "标题 title");
    EXPECT_EQ(probe.cardinals(window.xWindow(), "_NET_FRAME_EXTENTS"), (std::vector<long>{0, 0, 0, 0}));
}

TEST(RootWindow, GainsAFrameAndStaysOnTopLiveWithoutMoving) {
    WindowOnThread window([](Root& root) {
        root.setBorderless(true);
        root.setFixedGeometry({400, 300, 200, 50});
    });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));
    // Both changes are made in one call on the window's thread, while the window is already shown,
    // so the window manager has to react to them live.
    ASSERT_TRUE(window.dispatcher().call([&] {
        window.root().setStayOnTop();
        window.root().setBorderless(false);
    }));
    EXPECT_TRUE(probe.waitFor("a title bar", [&] {
        // The extents come in the order left, right, top, bottom. The size is tested first because
        // the property may not be there yet while polling.
        auto extents = probe.cardinals(window.xWindow(), "_NET_FRAME_EXTENTS");
        return extents.size() == 4 && extents[2] > 0;  // a title bar on top
    }));
    EXPECT_TRUE(probe.waitFor("the window kept above", [&] {
        auto state = probe.atomNames(window.xWindow(), "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
    }));
    // Read only after the title bar has come: the frame must have grown around the window, leaving
    // its own area at 400,300 and 200 by 50.
    Geometry geometry = probe.geometry(window.xWindow());
    EXPECT_EQ(geometry.x, 400);
    EXPECT_EQ(geometry.y, 300);
    EXPECT_EQ(geometry.width, 200);
    EXPECT_EQ(geometry.height, 50);
}

// A control that records the presses it receives, to show that a control's own handling and the
// window's bindings both happen.
class PressRecorder final : public Control {
public:
    explicit PressRecorder(Rect rect, std::atomic<int>& presses) : Control(rect), presses_(presses) {}
    void paint(cairo_t*) override {}
    void pointerPressed(const PointerEvent&) override { ++presses_; }

private:
    // Owned by the test, which must keep it alive longer than the control. It is atomic because
    // presses are counted on the window's thread and read on the test's.
    std::atomic<int>& presses_;
};

TEST(RootWindow, BindingsFireForPressesOverControlsWithWindowAndScreenPoints) {
    // Declared before the window, so they are destroyed after it: the bindings and the control
    // refer to them from the window's thread.
    std::mutex mutex;
    std::vector<PointerEvent> left, right, motion;
    std::atomic<int> controlPresses = 0;
    WindowOnThread window([&](Root& root) {
        root.setBorderless(true);
        root.setFixedGeometry({500, 400, 200, 100});
        root.add<Canvas>(Rect{0, 0, 200, 100}, Color::named("#111111"));
        root.add<Label>(Rect{20, 20, 60, 20}, "文本",
                        TextStyle{{"微软雅黑", 12}, Color::named("white"), Color::named("black")});
        root.add<PressRecorder>(Rect{100, 50, 50, 30}, controlPresses);
        auto record = [&](std::vector<PointerEvent>& into) {
            return [&](const PointerEvent& event) {
                std::lock_guard lock(mutex);
                into.push_back(event);
            };
        };
        root.onLeftPress(record(left));
        root.onRightPress(record(right));
        root.onLeftMotion(record(motion));
    });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));

    // With the window at 500,400, this is 30,25 inside it, within the label's 20 to 80 across and
    // 20 to 40 down.
    probe.click(1, 530, 425);  // over the label
    probe.click(3, 610, 460);  // over the recording control
    // Until the window manager has let the right click through, it holds the pointer's events back:
    // a drag made meanwhile would reach the window as a press where the pointer had already gone.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return right.size() == 1;
    }));
    // Window point 120,60, still over the recording control. The drag's press is therefore the
    // control's second, after the right click, and the second left press, after the one on the
    // label.
    probe.movePointer(620, 460);
    probe.press(1);
    probe.movePointer(640, 470);
    probe.release(1);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        // Motion only has to be non-empty, since the number of motion events a drag yields is not
        // fixed; its last one is checked for the end point.
        return left.size() == 2 && right.size() == 1 && !motion.empty();
    })) << left.size()
        << " left, " << right.size() << " right, " << motion.size() << " motion";
    std::lock_guard lock(mutex);
    EXPECT_EQ(left[0].window, (Point{30, 25}));
    EXPECT_EQ(left[0].screen, (Point{530, 425}));
    EXPECT_EQ(right[0].window, (Point{110, 60}));
    EXPECT_EQ(motion.back().screen, (Point{640, 470}));
    EXPECT_EQ(controlPresses.load(), 2);
}

TEST(RootWindow, ThreeWindowsOnThreeThreadsLoopAtOnce) {
    std::vector<std::unique_ptr<WindowOnThread>> windows;
    for (int i = 0; i < 3; ++i) {
        // The index is copied, so the setup does not depend on the loop variable. The windows
        // start at x 100, 250 and 400, each 100 wide, and so do not overlap.
        windows.push_back(std::make_unique<WindowOnThread>([i](Root& root) {
            root.setBorderless(true);
            root.setFixedGeometry({100 + 150 * i, 100, 100, 50});
        }));
    }
    XProbe probe;
    for (auto& window : windows) {
        ASSERT_TRUE(probe.waitFor("window->xWindow() on screen", [&] { return probe.viewable(window->xWindow()); }));
    }
    // All three answer while all three loop.
    for (int round = 0; round < 20; ++round) {
        for (auto& window : windows) {
            // Capturing by reference works here because the call has finished with the round and
            // the window before the loop moves on.
            ASSERT_TRUE(window->dispatcher().call([&] { window->root().setTitle(std::to_string(round)); }));
        }
    }
    // A call returns once it has run on the window's thread; its request reaches the server at that
    // loop's next flush.
    for (auto& window : windows) {
        EXPECT_TRUE(probe.waitFor("the last title", [&] { return probe.title(window->xWindow()) == "19"; }))
            << probe.title(window->xWindow());
    }
}

TEST(RootWindow, AWindowClosedByTheWindowManagerEndsItsLoop) {
    WindowOnThread window([](Root& root) { root.setFixedGeometry({200, 200, 100, 50}); });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));
    probe.closeByWindowManager(window.xWindow());
    EXPECT_TRUE(waitUntil([&] { return window.ended(); }));
    EXPECT_TRUE(window.dispatcher().gone());
}

TEST(RootWindow, QuitEndsTheLoopAndLeavesTheWindowToItsOwner) {
    WindowOnThread window([](Root& root) { root.setFixedGeometry({200, 200, 100, 50}); });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));
    ASSERT_TRUE(window.dispatcher().call([&] { window.root().quit(); }));
    EXPECT_TRUE(waitUntil([&] { return window.ended(); }));
    // With the loop over, nothing is left to run the work, and the call says so by returning false
    // instead of waiting.
    EXPECT_FALSE(window.dispatcher().call([] {}));
}

// Each test is a process of its own under ctest, so the stop reaches no other test.
TEST(RootWindow, AStopEndsEveryLoop) {
    WindowOnThread first([](Root& root) { root.setFixedGeometry({200, 200, 100, 50}); });
    WindowOnThread second([](Root& root) { root.setFixedGeometry({400, 200, 100, 50}); });
    XProbe probe;
    ASSERT_TRUE(probe.waitFor("first.xWindow() and second.xWindow() on screen",
                              [&] { return probe.viewable(first.xWindow()) && probe.viewable(second.xWindow()); }));
    platform::requestStop();
    EXPECT_TRUE(waitUntil([&] { return first.ended() && second.ended(); }));
    EXPECT_FALSE(first.dispatcher().call([] {}));
    // A window made once the program is stopping never serves at all.
    WindowOnThread late([](Root& root) { root.setFixedGeometry({600, 200, 100, 50}); });
    // Only the end is waited for, not a viewable window, as this one may never be shown.
    EXPECT_TRUE(waitUntil([&] { return late.ended(); }));
}

}  // namespace
}  // namespace tixing::testing
