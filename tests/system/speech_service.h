#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tixing::testing {

// The loopback double of the speech service as a process of its own, logging each text it is asked
// to speak as one line. Its announcement is the test MP3 played that many times over, back to back:
// MP3 frames strung together play as one longer stream.
class SpeechService {
public:
    explicit SpeechService(int repeats = 1);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // The program's settings that point it at this double, credentials included.
    std::map<std::string, std::string> settings() const;
    std::vector<std::string> texts() const;

private:
    std::filesystem::path directory_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace tixing::testing
