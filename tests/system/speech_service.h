#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace tixing::testing {

// The loopback double of the speech service as a process of its own, logging each text it is asked
// to speak as one line.
class SpeechService {
public:
    // failure: how the double fails, by the name its command line takes, or nothing for a service
    // that answers; audioRepeats: the test MP3 that many times over, back to back, which plays as one
    // longer stream.
    explicit SpeechService(const char* failure = nullptr, int audioRepeats = 1);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // The program's settings that point it at this double, credentials included.
    std::map<std::string, std::string> settings() const;
    std::vector<std::string> texts() const;

private:
    std::filesystem::path directory_;
    std::filesystem::path log_;
    std::optional<Process> double_;
    int port_ = 0;
};

}  // namespace tixing::testing
