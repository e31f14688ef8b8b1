#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/system/program.h"
#include "tests/system/speech_service.h"

namespace tixing::testing {
namespace {

bool isEmptyDirectory(const std::filesystem::path& directory) { return std::filesystem::is_empty(directory); }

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
}

}  // namespace
}  // namespace tixing::testing
