// A stop request cuts an exchange with the speech service and a playback short, whichever side of
// the wait it arrives on: asked through the voice module's entries, as the program asks, so that the
// request crosses the module's boundary too.
#include "platform/audio/audio_player.h"
#include "platform/speech/http_post.h"
#include "platform/voice/voice.h"
#include "platform/voice/voice_entries.h"
#include "tests/speech/speech_double.h"
#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <thread>

namespace tixing::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const voice::Voice linkedVoice(&voice::voiceEntries);

// Whether this process has the file open, as playback does from its start to its end.
bool isOpen(const std::filesystem::path& file) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == file) return true;
    }
    return false;
}

TEST(Stop, EndsARequestTheServiceNeverAnswers) {
    speech::initHttp();
    testing::SpeechDouble service(testing::readWholeFile(testing::testMp3Path()));
    service.setFailure(testing::DoubleFailure::tokenStalls);
    std::stop_source stop;
    std::thread stopper([&] {
        service.waitForRequests(testing::SpeechDouble::tokenPath, 1, 5s);
        stop.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_THROW(linkedVoice.synthesizeWithService(
                     {"12345678", "apiKey0123456789abcdefgh", "secretKey0123456789abcdef0123456"},
                     {service.tokenUrl(), service.synthesisUrl()}, {}, "任务部署完成！", stop.get_token()),
                 voice::VoiceError);
    stopper.join();
    // Its own bound is 30 s.
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(Stop, EndsALocalSynthesis) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(linkedVoice.synthesizeLocally("任务部署完成！", stop.get_token()), voice::VoiceError);
}

TEST(Stop, EndsAPlayback) {
    audio::initAudio();
    testing::TemporaryDirectory directory;
    const auto longFile = directory.path() / "long.mp3";
    {
        const std::string once = testing::readWholeFile(testing::testMp3Path());
        std::ofstream out(longFile, std::ios::binary);
        for (int i = 0; i < 12; ++i) out << once;  // MP3 frames strung together: about ten seconds
    }
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stop before playing" : "stop while playing");
        std::stop_source stop;
        if (stopFirst) stop.request_stop();
        std::thread stopper([&] {
            for (auto deadline = Clock::now() + 5s; !stopFirst && !isOpen(longFile) && Clock::now() < deadline;) {
                std::this_thread::sleep_for(2ms);
            }
            stop.request_stop();
        });
        const auto start = Clock::now();
        EXPECT_THROW(linkedVoice.playFile(longFile, audio::AudioFormat::mp3,
                                          {.sinkDescription = "fakesink sync=true", .stop = stop.get_token()}),
                     voice::VoiceError);
        stopper.join();
        EXPECT_LT(Clock::now() - start, 5s);
    }
}

}  // namespace
}  // namespace tixing::platform
