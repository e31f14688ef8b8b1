#include "tests/system/speech_service.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tixing::testing {

SpeechService::SpeechService(int repeats) {
    char pattern[] = "/tmp/tixing-speech-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    directory_ = pattern;
    log_ = directory_ / "texts.log";
    const auto mp3 = directory_ / "announcement.mp3";
    {
        std::ifstream in(TIXING_TEST_MP3, std::ios::binary);
        const std::string once{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::ofstream out(mp3, std::ios::binary);
        for (int i = 0; i < repeats; ++i) out << once;
    }
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(TIXING_SPEECH_DOUBLE, TIXING_SPEECH_DOUBLE, log_.c_str(), mp3.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    if (!stream || std::fscanf(stream, "%d", &port_) != 1) throw std::runtime_error("the double did not start");
    std::fclose(stream);
}

SpeechService::~SpeechService() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(directory_);
}

std::map<std::string, std::string> SpeechService::settings() const {
    std::string base = "http://127.0.0.1:" + std::to_string(port_);
    return {
        {"TIXING_APP_ID", "12345678"},
        {"TIXING_API_KEY", "abcdefghijklmnopqrstuvwx"},
        {"TIXING_SECRET_KEY", "abcdefghijklmnopqrstuvwxyz012345"},
        {"TIXING_TOKEN_URL", base + "/oauth/2.0/token"},
        {"TIXING_TTS_URL", base + "/text2audio"},
    };
}

std::vector<std::string> SpeechService::texts() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tixing::testing
