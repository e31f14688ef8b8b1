#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/notice_watch.h"
#include "tests/support/temporary_directory.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

// When a directory's list of entries last changed: a file made and removed again changes it too.
timespec changedAt(const std::filesystem::path& directory) {
    struct stat status{};
    if (stat(directory.c_str(), &status) != 0) throw std::runtime_error("stat " + directory.string());
    return status.st_mtim;
}

bool same(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A whole use: the panel up, both fields typed into, one copied to the clipboard, a reminder
// confirmed, its speech asked of the service, the menu, "退出". A home and a cache directory of their
// own, empty, are empty still when the program has ended, and nothing was made in them and removed.
// The service fails at once here, so nothing is played: the voice on the machine plays through
// GStreamer, which keeps its plugin registry in $XDG_CACHE_HOME/gstreamer-1.0, as it does for every
// GStreamer program of the user.
TEST(Files, AStartThatIsUsedAndQuitLeavesNothingInTheHomeOrCacheDirectory) {
    const TemporaryDirectory home;
    const TemporaryDirectory cache;
    const timespec homeChanged = changedAt(home.path());
    const timespec cacheChanged = changedAt(cache.path());
    Program program({{"HOME", home.path().string()},
                     {"XDG_CACHE_HOME", cache.path().string()},
                     {"XDG_CONFIG_HOME", (home.path() / ".config").string()}});
    Screen screen(program);
    Window panel = screen.waitForPanel();
    NoticeWatch watch(program.pid());
    screen.typeInto(panel, false, "喝水");
    EXPECT_EQ(screen.copyField(panel, false), "喝水");
    screen.typeInto(panel, true, secondsFromNow(3600).text);
    screen.clickButton(panel);
    ASSERT_EQ(watch.waitUntilCome(1, std::chrono::seconds(3)).size(), 1u) << "the confirmation";
    screen.quit(panel);
    ASSERT_TRUE(screen.probe().waitFor("the panel to go", [&] { return !screen.probe().viewable(panel); }));
    // The reminder an hour away would keep the program until then: a logout ends it.
    ASSERT_TRUE(watch.waitUntilGone(1, std::chrono::seconds(5)));
    kill(program.pid(), SIGTERM);
    const auto status = program.waitForExit(std::chrono::seconds(3) + sanitizerExitTime);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << program.output();

    EXPECT_EQ(home.contents(), std::vector<std::filesystem::path>{});
    EXPECT_EQ(cache.contents(), std::vector<std::filesystem::path>{});
    EXPECT_TRUE(same(changedAt(home.path()), homeChanged)) << "something was made in the home directory and removed";
    EXPECT_TRUE(same(changedAt(cache.path()), cacheChanged)) << "something was made in the cache directory and removed";
}

}  // namespace
}  // namespace tixing::testing
