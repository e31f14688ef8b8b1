/*
 * Plays files through playFile into a fakesink, so no sound device is needed, and checks both
 * sides of its contract. A good file must hold the caller for at least its real playing time, as
 * mediaDuration reports it. A bad file, a bad sink or an exceeded limit must end in an AudioError
 * within five seconds. The suite calls initAudio once, before the first test.
 */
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
    // Measured before the clock starts, so that the time spent probing the file cannot pass for
    // time spent playing it.
    const auto duration = testing::mediaDuration(testing::testMp3Path());
    const auto start = Clock::now();
    // With sync=true the fakesink holds each buffer until the clock reaches it; without that, the
    // whole file would run through as fast as it decodes.
    playFile(testing::testMp3Path(), AudioFormat::mp3, {.sinkDescription = "fakesink sync=true"});
    EXPECT_GE(Clock::now() - start, duration);
}

TEST_F(AudioPlayerTest, FailuresThrowWithinTheirBound) {
    testing::TemporaryDirectory directory;
    const auto textFile = directory.path() / "notes.mp3";
    // The stream is a temporary, so the text is flushed and the file closed before any case opens
    // it.
    std::ofstream(textFile) << "plain text, not MPEG audio\n";

    const std::filesystem::path ogg = TIXING_TEST_DATA_DIR "/tone.ogg";
    const PlaybackOptions fake{.sinkDescription = "fakesink sync=true"};

    const struct {
        const char* name;
        std::filesystem::path file;
        AudioFormat format;
        PlaybackOptions options;
    } cases[] = {
        {"no such file", directory.path() / "missing.mp3", AudioFormat::mp3, fake},
        {"not audio", textFile, AudioFormat::mp3, fake},
        {"Ogg Vorbis taken for MP3", ogg, AudioFormat::mp3, fake},
        {"Ogg Vorbis taken for WAV", ogg, AudioFormat::wav, fake},
        {"MP3 taken for WAV", testing::testMp3Path(), AudioFormat::wav, fake},
        {"a sink that does not exist",
         testing::testMp3Path(),
         AudioFormat::mp3,
         {.sinkDescription = "nosuchsinkanywhere"}},
        {"a sink description that does not parse",
         testing::testMp3Path(),
         AudioFormat::mp3,
         {.sinkDescription = "fakesink !"}},
        {"still playing at the limit",
         testing::testMp3Path(),
         AudioFormat::mp3,
         {.sinkDescription = "fakesink sync=true", .limit = 100ms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        // EXPECT_THROW catches the exception, so the elapsed time is checked for a failed playback
        // too and the remaining cases still run.
        EXPECT_THROW(playFile(c.file, c.format, c.options), AudioError);
        EXPECT_LT(Clock::now() - start, 5s);
    }
}

}  // namespace
}  // namespace tixing::platform::audio
