/*
 * Starts a child process with a fresh scratch directory for its files and reads the port it
 * listens on from the first number it prints. settings() builds loopback URLs from that port. The
 * child is given the log's path, and texts() reads that file again at each call, so a test can
 * poll it while the child runs. The destructor stops the child before deleting the directory.
 */
#include "tests/system/speech_service.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tixing::testing {

SpeechService::SpeechService(const char* failure, int audioRepeats) {
    char pattern[] = "/tmp/tixing-speech-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    directory_ = pattern;
    log_ = directory_ / "texts.log";
    std::vector<std::string> arguments{TIXING_SPEECH_DOUBLE};
    if (failure) arguments.push_back(std::string("--failure=") + failure);
    arguments.push_back(log_.string());
    if (audioRepeats > 1) {
        const auto audio = directory_ / "announcement.mp3";
        std::ofstream file(audio, std::ios::binary);
        for (int i = 0; i < audioRepeats; ++i) {
            // Opened anew each round, since a stream already read to its end would add nothing.
            file << std::ifstream(TIXING_TEST_DATA_DIR "/announcement.mp3", std::ios::binary).rdbuf();
        }
        arguments.push_back(audio.string());
    }
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    Process::Options options;
    options.standardOutput = out[1];
    double_.emplace(std::move(arguments), options);
    // While this copy of the write end stayed open, a child that died without printing would leave
    // fscanf waiting for an end of file that never comes.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    const bool started = stream && std::fscanf(stream, "%d", &port_) == 1;
    if (stream) std::fclose(stream);
    if (!started) throw std::runtime_error("the double did not start: " + double_->output());
}

SpeechService::~SpeechService() {
    double_->stop(SIGTERM, std::chrono::seconds(5));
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
    // A log that does not exist yet reads as no texts.
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tixing::testing
