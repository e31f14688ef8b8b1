#include "platform/audio/audio_file_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

namespace tixing::platform::audio {
namespace {

// A generator that always gives the same value: the extremes of the draw, on demand.
struct ConstantGenerator {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type value;
    result_type operator()() { return value; }
};

TEST(AudioFileNameTest, DrawsAreOneToNineteenAndReachBoth) {
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int number = drawAudioFileNumber();
        ASSERT_GE(number, 1);
        ASSERT_LE(number, 19);
        seen.insert(number);
    }
    // Missing any of the 19 in 20000 fair draws has a chance of about 10^-470.
    EXPECT_EQ(seen.size(), 19u);
}

TEST(AudioFileNameTest, ExtremeDrawsStayInRange) {
    ConstantGenerator lowest{ConstantGenerator::min()};
    ConstantGenerator highest{ConstantGenerator::max()};
    EXPECT_EQ(drawAudioFileNumber(lowest), 1);
    EXPECT_EQ(drawAudioFileNumber(highest), 19);
}

TEST(AudioFileNameTest, NameIsSpeakNumberAndTheFormatsExtension) {
    EXPECT_EQ(audioFileName(7), "speak7.mp3");
    EXPECT_EQ(audioFileName(19, AudioFormat::mp3), "speak19.mp3");
    EXPECT_EQ(audioFileName(1, AudioFormat::wav), "speak1.wav");
}

}  // namespace
}  // namespace tixing::platform::audio
