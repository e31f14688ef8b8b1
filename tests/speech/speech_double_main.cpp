// tixing_speech_double [--failure=NAME] TEXT_LOG [MP3]: the speech service's double as a process of
// its own, for tests that drive the real program. It listens on 127.0.0.1, prints its port as the
// first line on stdout, answers token and synthesis requests with the MP3 (by default the one under
// tests/data), or fails in the way NAME (one of those in failureNamed below) says, and appends the
// text of each synthesis request to TEXT_LOG as one line, flushed at once. It runs until SIGTERM or
// SIGINT.

#include "tests/speech/speech_double.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

using tixing::testing::DoubleFailure;

std::optional<DoubleFailure> failureNamed(std::string_view name) {
    constexpr std::pair<std::string_view, DoubleFailure> failures[] = {
        {"tokenRefused", DoubleFailure::tokenRefused},
        {"tokenWithoutAccessToken", DoubleFailure::tokenWithoutAccessToken},
        {"tokenStalls", DoubleFailure::tokenStalls},
        {"synthesisErrorJson", DoubleFailure::synthesisErrorJson},
        {"synthesisHttp500", DoubleFailure::synthesisHttp500},
        {"synthesisNotAudio", DoubleFailure::synthesisNotAudio},
        {"synthesisUnplayable", DoubleFailure::synthesisUnplayable},
        {"synthesisOversized", DoubleFailure::synthesisOversized},
        {"synthesisResetMidReply", DoubleFailure::synthesisResetMidReply},
        {"synthesisTrickles", DoubleFailure::synthesisTrickles},
        {"synthesisOggVorbis", DoubleFailure::synthesisOggVorbis},
        {"tokenExpiresAfterOneUse", DoubleFailure::tokenExpiresAfterOneUse},
        {"tokenExpiresAfterOneUseHttp401", DoubleFailure::tokenExpiresAfterOneUseHttp401},
        {"tokenShortLived", DoubleFailure::tokenShortLived},
        {"synthesisNestedErrorJson", DoubleFailure::synthesisNestedErrorJson},
    };
    for (const auto& [failureName, failure] : failures) {
        if (failureName == name) return failure;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view failureOption = "--failure=";
    DoubleFailure failure = DoubleFailure::none;
    if (argc > 1 && std::string_view(argv[1]).starts_with(failureOption)) {
        const auto named = failureNamed(std::string_view(argv[1]).substr(failureOption.size()));
        if (!named) {
            std::cerr << "tixing_speech_double: no such failure: " << argv[1] << '\n';
            return 2;
        }
        failure = *named;
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: tixing_speech_double [--failure=NAME] TEXT_LOG [MP3]\n";
        return 2;
    }
    // Blocked before any thread starts, so every thread inherits the mask and sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::ofstream textLog(argv[1], std::ios::app);
    if (!textLog) {
        std::cerr << "tixing_speech_double: cannot open " << argv[1] << '\n';
        return 1;
    }
    std::mutex logMutex;

    try {
        tixing::testing::SpeechDouble service(
            tixing::testing::readWholeFile(argc == 3 ? argv[2] : TIXING_TEST_DATA_DIR "/announcement.mp3"));
        service.setFailure(failure);
        service.onSynthesisRequest([&](const tixing::testing::RecordedRequest& request) {
            const auto text = request.decodedText();
            std::lock_guard lock(logMutex);
            textLog << text.value_or(request.field("tex").value_or("")) << std::endl;
        });
        std::cout << service.port() << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "tixing_speech_double: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
