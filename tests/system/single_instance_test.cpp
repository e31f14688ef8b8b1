#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/covering_window.h"
#include "tests/support/private_display.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

using namespace std::chrono_literals;

constexpr int menuBorder = 1;
// A later start hands over and ends at once; the deadline is only for a machine under load.
constexpr auto handOverDeadline = 10s + sanitizerExitTime;

// Every panel on the display, whichever process shows it.
std::vector<Window> panelsOn(XProbe& probe) {
    std::vector<Window> panels;
    for (Window window : probe.managedWindows()) {
        const Geometry at = probe.geometry(window);
        if (at.width == 200 && at.height == 100 && probe.viewable(window)) panels.push_back(window);
    }
    return panels;
}

std::vector<long> rootWindows(XProbe& probe, const char* property) {
    return probe.cardinals(DefaultRootWindow(probe.display()), property, "WINDOW");
}

bool activeIs(XProbe& probe, Window window) {
    return rootWindows(probe, "_NET_ACTIVE_WINDOW") == std::vector<long>{static_cast<long>(window)};
}

// Whether the first window is stacked above the second, as the window manager lists them.
bool above(XProbe& probe, Window upper, Window lower) {
    const std::vector<long> stacking = rootWindows(probe, "_NET_CLIENT_LIST_STACKING");
    const auto at = [&](Window window) { return std::find(stacking.begin(), stacking.end(), window); };
    return at(upper) != stacking.end() && at(lower) != stacking.end() && at(upper) > at(lower);
}

std::string exitOf(Program& program) { return describeStatus(program.waitForExit(handOverDeadline)); }

class SingleInstanceTest : public ::testing::Test {
protected:
    // The height of one row of the panel's menu: with nothing waiting it is "退出" alone.
    int menuRow(Window panel) {
        const int height = menuHeight(panel);
        return height - 2 * menuBorder;
    }
    int menuHeight(Window panel) {
        Window menu = screen.postMenu(panel, 70, 50);
        EXPECT_NE(menu, None);
        if (menu == None) return 0;
        const int height = probe.geometry(menu).height;
        probe.key("Escape");
        EXPECT_TRUE(waitUntil([&] { return !probe.viewable(menu); }));
        return height;
    }

    Program program;
    Screen screen{program};
    XProbe& probe = screen.probe();
};

TEST_F(SingleInstanceTest, ASecondStartWhileThePanelIsOpenBringsThatPanelToTheFrontAndEndsWithStatus0) {
    const Window panel = screen.waitForPanel();
    // Over the panel's corner of the screen.
    CoveringWindow cover({probe.screenWidth() - 400, probe.screenHeight() - 300, 400, 300});
    ASSERT_TRUE(probe.waitFor("the covering window to be framed", [&] { return probe.viewable(cover.window()); }));
    ASSERT_TRUE(probe.activateByWindowManager(cover.window()));
    ASSERT_TRUE(above(probe, cover.window(), panel));

    Program second;
    EXPECT_EQ(exitOf(second), "exit 0") << second.output();
    EXPECT_TRUE(probe.waitFor("the panel to be raised over the other window",
                              [&] { return above(probe, panel, cover.window()); }));
    EXPECT_TRUE(probe.waitFor("the panel to be given the keyboard", [&] { return activeIs(probe, panel); }));
    saveScreenshot("panel-raised-by-a-second-start");
    EXPECT_EQ(panelsOn(probe), std::vector<Window>{panel});
    EXPECT_TRUE(program.running());
}

TEST_F(SingleInstanceTest, ASecondStartAfterQuitOpensAPanelInTheCornerListingTheWaitingReminderWhichItCancels) {
    const Window first = screen.waitForPanel();
    const int row = menuRow(first);
    const Geometry corner = probe.geometry(first);
    screen.typeInto(first, false, "喝水");
    screen.typeInto(first, true, secondsFromNow(120).text);
    screen.clickButton(first);
    screen.quit(first);
    ASSERT_TRUE(probe.waitFor("the panel to go", [&] { return panelsOn(probe).empty(); }));
    ASSERT_TRUE(program.running()) << "the waiting reminder keeps the program";

    Program second;
    EXPECT_EQ(exitOf(second), "exit 0") << second.output();
    const Window reopened = screen.waitForPanel();
    EXPECT_EQ(probe.geometry(reopened), corner);
    saveScreenshot("panel-reopened-by-a-second-start");
    EXPECT_EQ(panelsOn(probe), std::vector<Window>{reopened});

    // The reminder's item, the separator and "退出": more than two rows.
    Window menu = screen.postMenu(reopened, 70, 50);
    ASSERT_NE(menu, None);
    const Geometry posted = probe.geometry(menu);
    EXPECT_GT(posted.height, 2 * row + 2 * menuBorder) << "the menu lists no reminder";
    saveScreenshot("menu-of-a-reopened-panel");
    probe.click(1, posted.x + posted.width / 2, posted.y + menuBorder + row / 2);
    ASSERT_TRUE(probe.waitFor("the menu to close", [&] { return !probe.viewable(menu); }));
    EXPECT_EQ(menuHeight(reopened), row + 2 * menuBorder) << "the reminder is still listed";

    // Nothing waits any more: "退出" ends the program, once the confirmation has closed.
    screen.quit(reopened);
    EXPECT_EQ(describeStatus(program.waitForExit(10s + sanitizerExitTime)), "exit 0") << program.output();
}

TEST_F(SingleInstanceTest, AfterTheOwnerIsKilledTheNextStartRunsAsTheFirst) {
    screen.waitForPanel();
    program.process().kill(SIGKILL);
    ASSERT_EQ(describeStatus(program.waitForExit(5s)), "signal 9");

    Program next;
    Screen nextScreen{next};
    nextScreen.waitForPanel();
    EXPECT_TRUE(next.running());
    // And it is the owner now: the start after it hands over to it.
    Program third;
    EXPECT_EQ(exitOf(third), "exit 0") << third.output();
    EXPECT_EQ(panelsOn(probe).size(), 1u);
}

// An owner that does not answer (stopped, as by Ctrl+Z in its terminal) is passed over after two
// seconds; once it runs again it serves its own panel but no longer answers for the display.
TEST_F(SingleInstanceTest, AnOwnerThatDoesNotAnswerIsPassedOverAndTheNextStartRunsAsTheFirst) {
    screen.waitForPanel();
    program.process().kill(SIGSTOP);
    Program next;
    Screen nextScreen{next};
    nextScreen.waitForPanel();
    program.process().kill(SIGCONT);

    // The start after goes to the new owner, which is running and answers.
    Program third;
    EXPECT_EQ(exitOf(third), "exit 0") << third.output();
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(next.running());
    EXPECT_EQ(panelsOn(probe).size(), 2u);
}

// The program as another user runs it on the same display: nobody, with a scratch directory of its
// own for its files, since the test's own are the test user's alone.
class OtherUsersProgram {
public:
    OtherUsersProgram() {
        char pattern[] = "/tmp/tixing-nobody-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        directory_ = pattern;
        std::filesystem::permissions(directory_, std::filesystem::perms::all);
        ProcessOptions options;
        options.workingDirectory = directory_;
        for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            options.environment[name] = directory_.string();
        options.environment["TIXING_SPEECH"] = "off";
        process_.emplace(std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                  TIXING_PROGRAM},
                         std::move(options));
    }
    ~OtherUsersProgram() {
        process_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    OtherUsersProgram(const OtherUsersProgram&) = delete;
    OtherUsersProgram& operator=(const OtherUsersProgram&) = delete;
    Process& process() { return *process_; }

private:
    std::filesystem::path directory_;
    std::optional<Process> process_;
};

TEST(SingleInstanceUsers, AnotherUserOnTheSameDisplayHasATixingOfTheirOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start the program as another user";
    Program mine;
    Screen screen{mine};
    XProbe& probe = screen.probe();
    screen.waitForPanel();
    OtherUsersProgram theirs;
    EXPECT_TRUE(probe.waitFor("the other user's panel", [&] { return panelsOn(probe).size() == 2; }))
        << theirs.process().output();
    // A later start of theirs goes to their tixing, and one of mine to mine.
    OtherUsersProgram theirsAgain;
    EXPECT_EQ(describeStatus(theirsAgain.process().waitForExit(handOverDeadline)), "exit 0")
        << theirsAgain.process().output();
    Program mineAgain;
    EXPECT_EQ(exitOf(mineAgain), "exit 0") << mineAgain.output();
    EXPECT_TRUE(mine.running());
    EXPECT_TRUE(theirs.process().running());
    EXPECT_EQ(panelsOn(probe).size(), 2u);
}

TEST(SingleInstanceDisplays, EachDisplayHasATixingOfItsOwn) {
    PrivateDisplay other;
    Program here;
    Program there({{"DISPLAY", other.name()}});
    Screen hereScreen{here};
    Screen thereScreen{there, other.name().c_str()};
    hereScreen.waitForPanel();
    thereScreen.waitForPanel();
    // A later start on the other display goes to the tixing there.
    Program againThere({{"DISPLAY", other.name()}});
    EXPECT_EQ(exitOf(againThere), "exit 0") << againThere.output();
    EXPECT_TRUE(here.running());
    EXPECT_TRUE(there.running());
    EXPECT_EQ(panelsOn(hereScreen.probe()).size(), 1u);
    EXPECT_EQ(panelsOn(thereScreen.probe()).size(), 1u);
}

}  // namespace
}  // namespace tixing::testing
