#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "tests/support/private_display.h"
#include "tests/system/input_method_server.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

// Types into the text field and waits for fcitx5's candidate window: a window of its own that was
// not there before, or that has taken another size since, as the window that showed the input
// method's name as a context was focused does. None if it did not come, the letters then typed as
// they are.
Window typeUntilCandidatesShow(Screen& screen, Window panel, const std::string& keys) {
    XProbe& probe = screen.probe();
    screen.clickTextField(panel);
    std::map<Window, std::pair<int, int>> before;
    for (Window window : probe.overrideRedirectWindows()) {
        const Geometry geometry = probe.geometry(window);
        before[window] = {geometry.width, geometry.height};
    }
    probe.type(keys);
    Window candidates = None;
    waitUntil([&] {
        for (Window window : probe.overrideRedirectWindows()) {
            const Geometry geometry = probe.geometry(window);
            const auto seen = before.find(window);
            if (seen == before.end() || seen->second != std::pair{geometry.width, geometry.height}) candidates = window;
        }
        return candidates != None;
    });
    return candidates;
}

// fcitx5's pinyin on the display, as a Chinese desktop has it.
class InputMethodTest : public ::testing::Test {
protected:
    PrivateDisplay display;
    InputMethodServer server{display, InputMethodKind::fcitx5};
    Program program{{{"DISPLAY", display.name()}, {"XMODIFIERS", server.modifiers()}}};
    Screen screen{program, display.name().c_str()};
    XProbe& probe = screen.probe();

    Window typeUntilCandidatesShow(Window panel, const std::string& keys) {
        return testing::typeUntilCandidatesShow(screen, panel, keys);
    }
};

// The server places its candidate window from the spot and where the window was when it got it; a
// drag moves the panel without moving the caret in it.
TEST_F(InputMethodTest, TheCandidateWindowFollowsThePanelWhenItIsDragged) {
    Window panel = screen.waitForPanel();
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "no connection to fcitx5";
    // Once the program has taken these keys, its input context is up.
    ASSERT_TRUE(screen.copyField(panel, true));
    const Window candidates = typeUntilCandidatesShow(panel, "ni");
    ASSERT_NE(candidates, None) << "no candidate window came up";
    const Geometry shown = probe.geometry(candidates);
    const Geometry from = probe.geometry(panel);

    probe.movePointer(from.x + 70, from.y + 50);  // the text field
    probe.press(1);
    for (int step = 1; step <= 10; ++step) probe.movePointer(from.x + 70 - 30 * step, from.y + 50 - 20 * step);
    probe.release(1);
    ASSERT_TRUE(waitUntil([&] { return probe.geometry(panel).y == from.y - 200; })) << "the panel was not dragged";

    // Down with the panel's own move; leftwards too, though by less where the screen's right edge had
    // pushed it in.
    EXPECT_TRUE(waitUntil([&] {
        const Geometry now = probe.geometry(candidates);
        return now.y == shown.y - 200 && now.x < shown.x - 100;
    })) << "the candidate window stayed at "
        << probe.geometry(candidates).x << "," << probe.geometry(candidates).y;
}

// Xlib waits for the server's answer to each new caret spot, and would wait for ever on a server that
// has stopped; the panel gives up on it and goes on taking keys by itself.
TEST_F(InputMethodTest, AServerThatStopsAnsweringIsLeftAndThePanelTakesKeysWithoutIt) {
    Window panel = screen.waitForPanel();
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "no connection to fcitx5";
    ASSERT_TRUE(screen.copyField(panel, true));
    kill(server.pid(), SIGSTOP);
    // The click puts the caret into the other field, whose spot the server is told of.
    screen.typeInto(panel, false, "12:34:56");
    std::optional<std::string> copied;
    EXPECT_TRUE(waitUntil([&] {
        copied = screen.copyField(panel, false);
        return copied == "12:34:56";
    })) << "the panel holds "
        << copied.value_or("nothing it copies");
    kill(server.pid(), SIGCONT);
}

// A server busy for a moment (fcitx5 loads its dictionaries when a context is first focused, and
// answers nothing meanwhile) is still the panel's input method once it answers again.
TEST_F(InputMethodTest, AServerBusyForAMomentStillComposesWhatIsTyped) {
    Window panel = screen.waitForPanel();
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "no connection to fcitx5";
    ASSERT_TRUE(screen.copyField(panel, true));
    kill(server.pid(), SIGSTOP);
    // The click sends the caret's new spot, whose answer the panel waits for while the server is
    // held; the hold is the fault itself, about as long as a dictionary load on a loaded machine.
    screen.clickTextField(panel);
    std::this_thread::sleep_for(600ms);
    kill(server.pid(), SIGCONT);
    EXPECT_NE(typeUntilCandidatesShow(panel, "ni"), None)
        << "the panel holds " << screen.copyField(panel, false).value_or("nothing it copies");
}

// Opening an input method asks its server first, and Xlib would wait for ever on one that is
// stopped: here fcitx5 is held from before the program starts, as one still loading is. The panel
// takes keys by itself meanwhile, and takes fcitx5 as its input method once it answers.
TEST(InputMethodHeldAtStart, ThePanelTakesKeysMeanwhileAndTheServerOnceItAnswers) {
    PrivateDisplay display;
    InputMethodServer server{display, InputMethodKind::fcitx5};
    kill(server.pid(), SIGSTOP);
    Program program{{{"DISPLAY", display.name()}, {"XMODIFIERS", server.modifiers()}}};
    Screen screen{program, display.name().c_str()};
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, false, "12:34:56");
    std::optional<std::string> copied;
    EXPECT_TRUE(waitUntil([&] {
        copied = screen.copyField(panel, false);
        return copied == "12:34:56";
    })) << "the panel holds "
        << copied.value_or("nothing it copies");
    kill(server.pid(), SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "no connection to fcitx5";
    EXPECT_NE(typeUntilCandidatesShow(screen, panel, "ni"), None)
        << "the panel holds " << screen.copyField(panel, false).value_or("nothing it copies");
}

// A server that ends goes with its input context; started again, it registers anew, and the panel
// takes it as its input method again.
TEST(InputMethodRestarted, IsTakenAgainOnceItRegisters) {
    PrivateDisplay display;
    std::optional<InputMethodServer> server(std::in_place, display, InputMethodKind::fcitx5);
    Program program{{{"DISPLAY", display.name()}, {"XMODIFIERS", server->modifiers()}}};
    Screen screen{program, display.name().c_str()};
    Window panel = screen.waitForPanel();
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "no connection to fcitx5";
    server.reset();
    ASSERT_TRUE(waitUntil([&] { return !screen.talksToInputMethod(panel); })) << "still connected to fcitx5";
    server.emplace(display, InputMethodKind::fcitx5);
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "no connection to the new fcitx5";
    EXPECT_NE(typeUntilCandidatesShow(screen, panel, "ni"), None)
        << "the panel holds " << screen.copyField(panel, false).value_or("nothing it copies");
}

// A server that stops while the panel connects to it, just after it has said that it runs, waits no
// longer than one that stops later: the panel leaves it and takes keys by itself.
struct Silence {
    const char* name;
    int answers;  // the questions answered first: whether it runs, then the panel's own
};

void PrintTo(const Silence& silence, std::ostream* out) { *out << silence.name; }

class InputMethodFallingSilent : public ::testing::TestWithParam<Silence> {};

TEST_P(InputMethodFallingSilent, WhileThePanelConnectsIsLeft) {
    PrivateDisplay display;
    InputMethodThatFallsSilent server(display.name(), GetParam().answers);
    Program program{{{"DISPLAY", display.name()}, {"XMODIFIERS", InputMethodThatFallsSilent::modifiers()}}};
    Screen screen{program, display.name().c_str()};
    Window panel = screen.waitForPanel();
    ASSERT_TRUE(waitUntil([&] { return screen.talksToInputMethod(panel); })) << "the panel did not ask the server";
    screen.typeInto(panel, false, "12:34:56");
    std::optional<std::string> copied;
    EXPECT_TRUE(waitUntil([&] {
        copied = screen.copyField(panel, false);
        return copied == "12:34:56";
    })) << "the panel holds "
        << copied.value_or("nothing it copies");
}

INSTANTIATE_TEST_SUITE_P(, InputMethodFallingSilent,
                         ::testing::Values(Silence{"BeforeItsLocales", 1}, Silence{"BeforeItsWindowIsNamed", 3}),
                         [](const ::testing::TestParamInfo<Silence>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tixing::testing
