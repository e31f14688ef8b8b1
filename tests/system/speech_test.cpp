#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/notice_watch.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

namespace tixing::testing {
namespace {

bool isEmptyDirectory(const std::filesystem::path& directory) { return std::filesystem::is_empty(directory); }

// An announcement's audio file lives, in a directory of its own, only while it is written and played.
bool holdsAudioFile(const std::filesystem::path& runtimeDirectory) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runtimeDirectory, ignored)) {
        if (entry.is_regular_file(ignored)) return true;
    }
    return false;
}

bool exitedWithZero(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The program never prints its credentials, not even when the service fails.
void expectNoCredentialsIn(const std::string& printed, const std::map<std::string, std::string>& settings) {
    for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"}) {
        EXPECT_EQ(printed.find(settings.at(name)), std::string::npos) << name << " printed in: " << printed;
    }
}

TEST(Speech, TheConfirmationAndThenTheReminderAreSpokenAndTheirAudioFilesRemoved) {
    SpeechService service;
    Program program(service.settings());
    Screen screen(program);
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, false, "喝水 drink");
    screen.typeInto(panel, true, secondsFromNow(3).text);
    screen.clickButton(panel);
    // Each announcement plays for real time through the fake sink, from a file that exists only
    // while it plays.
    EXPECT_TRUE(waitUntil([&] { return !isEmptyDirectory(program.runtimeDirectory()); }, std::chrono::seconds(3)));
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() >= 2; }, std::chrono::seconds(8)));
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"任务部署完成！", "喝水 drink"}));
    EXPECT_TRUE(waitUntil([&] { return isEmptyDirectory(program.runtimeDirectory()); }, std::chrono::seconds(5)));
    EXPECT_TRUE(isEmptyDirectory(program.workingDirectory())) << "the working directory is never written";
    expectNoCredentialsIn(program.output(), service.settings());
}

struct FailingService {
    const char* failure;
    std::map<std::string, std::string> settings;
    // From "退出" until the program has ended (and, in an instrumented build, its sanitizer has
    // done its exit work): by then its speech task must have given up.
    std::chrono::milliseconds exitWithin;
};

// How the test's name and its messages call the case.
void PrintTo(const FailingService& service, std::ostream* out) { *out << service.failure; }

class SpeechFailure : public ::testing::TestWithParam<FailingService> {};

TEST_P(SpeechFailure, LeavesTheNoticeAsUsualAndEndsWithinItsBound) {
    SpeechService service(GetParam().failure);
    auto settings = service.settings();
    settings.insert(GetParam().settings.begin(), GetParam().settings.end());
    Program program(settings);
    Screen screen(program);
    Window panel = screen.waitForPanelWithoutReminders();
    NoticeWatch watch(program.pid());
    screen.clickButton(panel);
    ASSERT_TRUE(watch.waitUntilGone(1, std::chrono::seconds(8)));
    expectCountdown(watch.seen().front(), 3);
    EXPECT_EQ(service.texts(), std::vector<std::string>{"时间格式错误！"});

    screen.quit(panel);
    EXPECT_TRUE(exitedWithZero(program.waitForExit(GetParam().exitWithin + sanitizerExitTime)));
    EXPECT_TRUE(isEmptyDirectory(program.runtimeDirectory()));
    EXPECT_TRUE(isEmptyDirectory(program.workingDirectory()));
    expectNoCredentialsIn(program.output(), settings);
}

const FailingService failingServices[] = {
    {"synthesisResetMidReply", {}, 3s},
    // The reply would take minutes; the speech gives up 5 s after it began, about 2 s after its
    // notice has closed.
    {"synthesisTrickles", {{"TIXING_SPEECH_TIMEOUT_MS", "5000"}}, 5s},
};

INSTANTIATE_TEST_SUITE_P(Speech, SpeechFailure, ::testing::ValuesIn(failingServices));

TEST(Speech, ANoticeClosedThroughItsTitleBarWhileItsSpeechPlaysLeavesSpeechAndPanelWhole) {
    // About 4.7 s of audio, long enough to close the notice in the middle of it.
    SpeechService service(nullptr, 6);
    Program program(service.settings());
    Screen screen(program);
    XProbe& probe = screen.probe();
    Window panel = screen.waitForPanelWithoutReminders();
    screen.clickButton(panel);
    auto notices = screen.waitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_TRUE(probe.waitFor("a title on notices[0]", [&] { return !probe.title(notices[0]).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return holdsAudioFile(program.runtimeDirectory()); }, 2s)) << "no speech playing";

    probe.closeByWindowManager(notices[0]);
    ASSERT_TRUE(probe.waitFor(
        "notices[0] to leave the screen", [&] { return !probe.viewable(notices[0]); }, 1s));
    EXPECT_TRUE(holdsAudioFile(program.runtimeDirectory())) << "the speech plays on without its notice";
    EXPECT_TRUE(waitUntil([&] { return isEmptyDirectory(program.runtimeDirectory()); }, 8s));
    EXPECT_TRUE(program.running());

    screen.clickButton(panel);
    EXPECT_EQ(screen.waitForNotices(1).size(), 1u) << "the panel no longer answers";
    EXPECT_TRUE(waitUntil([&] { return service.texts().size() == 2; }));
    // The second announcement plays to its end before the program may end.
    screen.quit(panel);
    EXPECT_TRUE(exitedWithZero(program.waitForExit(10s)));
    EXPECT_TRUE(isEmptyDirectory(program.runtimeDirectory()));
    EXPECT_TRUE(isEmptyDirectory(program.workingDirectory()));
}

}  // namespace
}  // namespace tixing::testing
