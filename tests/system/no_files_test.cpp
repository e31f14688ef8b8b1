#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/notice_watch.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

// An empty directory of the test's own, removed with it.
class EmptyDirectory {
public:
    EmptyDirectory() {
        char pattern[] = "/tmp/tixing-no-files-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~EmptyDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    EmptyDirectory(const EmptyDirectory&) = delete;
    EmptyDirectory& operator=(const EmptyDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // What is in it now, whole paths, subdirectories' contents too.
    std::vector<std::string> contents() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) found.push_back(entry.path());
        return found;
    }
    // When its list of entries last changed: a file made and removed again changes it too.
    timespec changedAt() const {
        struct stat status{};
        if (stat(path_.c_str(), &status) != 0) throw std::runtime_error("stat " + path_.string());
        return status.st_mtim;
    }

private:
    std::filesystem::path path_;
};

bool same(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A whole use: the panel up, both fields typed into, one copied to the clipboard, a reminder
// confirmed, its speech asked of the service, the menu, "退出". A home and a cache directory of their
// own, empty, are empty still when the program has ended, and nothing was made in them and removed.
// The service fails at once here, so nothing is played: the voice on the machine plays through
// GStreamer, which keeps its plugin registry in $XDG_CACHE_HOME/gstreamer-1.0, as it does for every
// GStreamer program of the user.
TEST(Files, AStartThatIsUsedAndQuitLeavesNothingInTheHomeOrCacheDirectory) {
    const EmptyDirectory home;
    const EmptyDirectory cache;
    const timespec homeChanged = home.changedAt();
    const timespec cacheChanged = cache.changedAt();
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

    EXPECT_EQ(home.contents(), std::vector<std::string>{});
    EXPECT_EQ(cache.contents(), std::vector<std::string>{});
    EXPECT_TRUE(same(home.changedAt(), homeChanged)) << "something was made in the home directory and removed";
    EXPECT_TRUE(same(cache.changedAt(), cacheChanged)) << "something was made in the cache directory and removed";
}

}  // namespace
}  // namespace tixing::testing
