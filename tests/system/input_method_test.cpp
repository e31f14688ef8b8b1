#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tests/support/private_display.h"
#include "tests/system/input_method_server.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

std::string nameOf(InputMethodKind kind) { return kind == InputMethodKind::fcitx5 ? "Fcitx5" : "Ibus"; }

// A daemon of the desktops users run on a display of its own, and the program started there once
// the test has set the daemon up as it wants.
class InputMethodFixture : public ::testing::Test {
protected:
    explicit InputMethodFixture(InputMethodKind daemon) : kind(daemon), server(std::in_place, display, daemon) {}

    void startProgram() {
        program.emplace(std::map<std::string, std::string>{
            {"DISPLAY", display.name()}, {"XMODIFIERS", server->modifiers()}, {"TIXING_SPEECH", "off"}});
        screen.emplace(*program, display.name().c_str());
        panel = screen->waitForPanel();
    }

    // What the text field holds once "12:34:56" has been typed into it and copied.
    std::optional<std::string> typedDigits() {
        screen->typeInto(panel, false, "12:34:56");
        return screen->copyField(panel, false);
    }

    // Whether the panel types pinyin's letters as they are, tried again until the deadline: the panel
    // hears of a daemon's end a moment after it.
    bool typesByItself() {
        return waitUntil([&] {
            screen->typeInto(panel, false, "nihao ");
            return screen->copyField(panel, false) == "nihao ";
        });
    }

    const InputMethodKind kind;
    PrivateDisplay display;
    std::optional<InputMethodServer> server;
    std::optional<Program> program;
    std::optional<Screen> screen;
    Window panel = None;
};

class InputMethodTest : public InputMethodFixture, public ::testing::WithParamInterface<InputMethodKind> {
protected:
    InputMethodTest() : InputMethodFixture(GetParam()) {}
};

TEST_P(InputMethodTest, PinyinTypesChinese) {
    startProgram();
    EXPECT_TRUE(screen->composesWithInputMethod(panel))
        << "the panel holds " << screen->copyField(panel, false).value_or("nothing it copies");
}

// A daemon held from before the program starts, as one still loading is: the panel takes keys by
// itself meanwhile, and the daemon as its input method once it answers.
TEST_P(InputMethodTest, HeldBeforeTheProgramStartsIsTakenUpOnceItAnswers) {
    kill(server->pid(), SIGSTOP);
    startProgram();
    EXPECT_EQ(typedDigits(), "12:34:56");
    kill(server->pid(), SIGCONT);
    EXPECT_TRUE(screen->composesWithInputMethod(panel));
}

// Held as the panel connects, which it does right after its first frame: wherever in the exchange
// the hold falls, the panel goes on, and composes once the daemon answers.
TEST_P(InputMethodTest, HeldAsThePanelConnectsIsTakenUpOnceItAnswers) {
    startProgram();
    kill(server->pid(), SIGSTOP);
    // A click on the button is no key: answered by the panel itself whatever the daemon does.
    screen->clickButton(panel);
    EXPECT_EQ(screen->waitForNotices(1).size(), 1u) << "the panel did not answer while the daemon was held";
    kill(server->pid(), SIGCONT);
    EXPECT_TRUE(screen->composesWithInputMethod(panel));
}

// Held in the middle of an exchange, with keys on their way to it: the panel is not held with it, and
// what was typed meanwhile comes out composed once the daemon goes on.
TEST_P(InputMethodTest, HeldMidExchangeComposesWhatWasTypedOnceItGoesOn) {
    startProgram();
    ASSERT_TRUE(screen->composesWithInputMethod(panel));
    kill(server->pid(), SIGSTOP);
    screen->typeInto(panel, false, "nihao ");
    screen->clickButton(panel);
    EXPECT_EQ(screen->waitForNotices(1).size(), 1u) << "the panel did not answer while the daemon was held";
    kill(server->pid(), SIGCONT);
    EXPECT_EQ(screen->settledField(), "你好");
}

// A daemon that ends goes with its input context, and the panel types by itself; started again, it
// registers anew, and the panel takes it up again.
TEST_P(InputMethodTest, RestartedIsTakenUpAgain) {
    startProgram();
    ASSERT_TRUE(screen->composesWithInputMethod(panel));
    server.reset();
    EXPECT_TRUE(typesByItself()) << "the panel holds " << screen->copyField(panel, false).value_or("nothing it copies");
    server.emplace(display, kind);
    EXPECT_TRUE(screen->composesWithInputMethod(panel)) << "the restarted daemon was not taken up";
}

INSTANTIATE_TEST_SUITE_P(, InputMethodTest, ::testing::Values(InputMethodKind::fcitx5, InputMethodKind::ibus),
                         [](const ::testing::TestParamInfo<InputMethodKind>& param) { return nameOf(param.param); });

// fcitx5 places its candidate window from the spot and where the window was when it got it; a drag
// moves the panel without moving the caret in it. (ibus runs here without its panel, so without a
// candidate window.)
class CandidateWindowTest : public InputMethodFixture {
protected:
    CandidateWindowTest() : InputMethodFixture(InputMethodKind::fcitx5) {}
};

TEST_F(CandidateWindowTest, FollowsThePanelWhenItIsDragged) {
    startProgram();
    ASSERT_TRUE(screen->composesWithInputMethod(panel));
    XProbe& probe = screen->probe();
    screen->clickTextField(panel);
    std::map<Window, std::pair<int, int>> before;
    for (Window window : probe.overrideRedirectWindows()) {
        const Geometry geometry = probe.geometry(window);
        before[window] = {geometry.width, geometry.height};
    }
    // A window of fcitx5's that was not there before, or that has taken another size since.
    probe.type("ni");
    Window candidates = None;
    ASSERT_TRUE(waitUntil([&] {
        for (Window window : probe.overrideRedirectWindows()) {
            const Geometry geometry = probe.geometry(window);
            const auto seen = before.find(window);
            if (seen == before.end() || seen->second != std::pair{geometry.width, geometry.height}) candidates = window;
        }
        return candidates != None;
    })) << "no candidate window came up";
    saveScreenshot("input_method_candidates", display.name().c_str());
    const Geometry shown = probe.geometry(candidates);
    const Geometry from = probe.geometry(panel);

    screen->drag(panel, {70, 50}, {-300, -200});
    ASSERT_TRUE(waitUntil([&] { return probe.geometry(panel).y == from.y - 200; })) << "the panel was not dragged";
    // Up with the panel's own move; leftwards too, though by less where the screen's right edge had
    // pushed it in.
    EXPECT_TRUE(waitUntil([&] {
        const Geometry now = probe.geometry(candidates);
        return now.y == shown.y - 200 && now.x < shown.x - 100;
    })) << "the candidate window stayed at "
        << probe.geometry(candidates).x << "," << probe.geometry(candidates).y;
}

// A server that answers the panel's first questions and then nothing, at the points of connecting
// that no real daemon can be held at on purpose: the panel types by itself all the same.
class InputMethodFallingSilent : public ::testing::TestWithParam<int> {};

TEST_P(InputMethodFallingSilent, WhileThePanelConnectsLeavesThePanelTyping) {
    PrivateDisplay display;
    InputMethodThatFallsSilent server(display.name(), GetParam());
    Program program{{{"DISPLAY", display.name()}, {"XMODIFIERS", InputMethodThatFallsSilent::modifiers()}}};
    Screen screen{program, display.name().c_str()};
    Window panel = screen.waitForPanel();
    ASSERT_TRUE(waitUntil([&] { return server.asked(); })) << "the panel did not ask the server";
    screen.typeInto(panel, false, "12:34:56");
    EXPECT_EQ(screen.copyField(panel, false), "12:34:56");
}

// Answered: none (silent before its transport), its transport (silent before the connection).
INSTANTIATE_TEST_SUITE_P(, InputMethodFallingSilent, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 0 ? std::string("BeforeItsTransport")
                                                     : std::string("BeforeItsConnection");
                         });

}  // namespace
}  // namespace tixing::testing
