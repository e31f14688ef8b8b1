#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/system/program.h"

namespace tixing::testing {
namespace {

// The loopback double of the speech service as a process of its own, logging each text it is asked
// to speak as one line.
class SpeechService {
public:
    SpeechService() {
        char pattern[] = "/tmp/tixing-speech-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        directory_ = pattern;
        log_ = directory_ / "texts.log";
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(TIXING_SPEECH_DOUBLE, TIXING_SPEECH_DOUBLE, log_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        if (!stream || std::fscanf(stream, "%d", &port_) != 1) throw std::runtime_error("the double did not start");
        std::fclose(stream);
    }

    ~SpeechService() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(directory_);
    }

    std::map<std::string, std::string> settings() const {
        std::string base = "http://127.0.0.1:" + std::to_string(port_);
        return {
            {"TIXING_APP_ID", "12345678"},
            {"TIXING_API_KEY", "abcdefghijklmnopqrstuvwx"},
            {"TIXING_SECRET_KEY", "abcdefghijklmnopqrstuvwxyz012345"},
            {"TIXING_TOKEN_URL", base + "/oauth/2.0/token"},
            {"TIXING_TTS_URL", base + "/text2audio"},
        };
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path directory_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string timeOfDayIn(int seconds) {
    std::time_t at = std::time(nullptr) + seconds;
    std::tm local{};
    localtime_r(&at, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

bool isEmptyDirectory(const std::filesystem::path& directory) { return std::filesystem::is_empty(directory); }

TEST(Speech, TheConfirmationAndThenTheReminderAreSpokenAndTheirAudioFilesRemoved) {
    SpeechService service;
    Program program(service.settings());
    Screen screen(program);
    Window panel = screen.waitForPanel();
    screen.typeInto(panel, false, "喝水 drink");
    screen.typeInto(panel, true, timeOfDayIn(3));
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
