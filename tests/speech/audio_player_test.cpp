#include "platform/audio/audio_player.h"

#include "tests/speech/media_duration.h"
#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tixing::platform::audio {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class AudioPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initAudio(); }
};

TEST_F(AudioPlayerTest, ReturnsOnlyOnceTheFileHasPlayed) {
    const auto duration = testing::mediaDuration(testing::testMp3Path());
    const auto start = Clock::now();
    playFile(testing::testMp3Path(), AudioFormat::mp3, {.sinkDescription = "fakesink sync=true"});
    EXPECT_GE(Clock::now() - start, duration);
}

TEST_F(AudioPlayerTest, FailuresThrowWithinTheirBound) {
    testing::TemporaryDirectory directory;
    const auto textFile = directory.path() / "notes.mp3";
    std::ofstream(textFile) << "plain text, not MPEG audio\n";

    const struct {
        const char* name;
        std::filesystem::path file;
        PlaybackOptions options;
    } cases[] = {
        {"no such file", directory.path() / "missing.mp3", {.sinkDescription = "fakesink sync=true"}},
        {"not audio", textFile, {.sinkDescription = "fakesink sync=true"}},
        {"a sink that does not exist", testing::testMp3Path(), {.sinkDescription = "nosuchsinkanywhere"}},
        {"a sink description that does not parse", testing::testMp3Path(), {.sinkDescription = "fakesink !"}},
        {"still playing at the limit", testing::testMp3Path(), {.sinkDescription = "fakesink sync=true", .limit = 100ms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        EXPECT_THROW(playFile(c.file, AudioFormat::mp3, c.options), AudioError);
        EXPECT_LT(Clock::now() - start, 5s);
    }
}

}  // namespace
}  // namespace tixing::platform::audio
