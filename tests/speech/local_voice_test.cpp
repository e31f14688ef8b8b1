#include "platform/speech/local_voice.h"

#include "tests/speech/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace tixing::platform::speech {
namespace {

// Seconds of sound in a WAV file as the local voice makes it (16-bit mono, a 44-byte header).
double secondsOf(const std::string& wav) {
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(wav.at(at)));
    };
    const std::uint32_t rate = byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24;
    return static_cast<double>((wav.size() - 44) / 2) / rate;
}

// Chinese characters without a pause between them, common and rare alike, as a pasted text may be.
std::string unpunctuatedChinese(std::size_t characters) {
    std::mt19937 random(24);
    std::uniform_int_distribution<char32_t> ideograph(0x4E00, 0x9FA5);
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) {
        const char32_t c = ideograph(random);  // three bytes of UTF-8 each
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// espeak-ng drops what lies beyond about 160 characters of one clause, and prints a line on stderr
// for every syllable after it: a long text without punctuation must still be heard whole, as long
// as its parts are one by one, and quietly.
TEST(LocalVoice, SpeaksALongTextWithoutPunctuationWholeAndQuietly) {
    const std::string text = unpunctuatedChinese(325);
    double partsSeconds = 0;
    for (std::size_t at = 0; at < text.size(); at += 3 * 65)
        partsSeconds += secondsOf(synthesizeLocally(text.substr(at, 3 * 65)));

    testing::CapturedStandardError stderrOutput;
    const double wholeSeconds = secondsOf(synthesizeLocally(text));
    const std::string printed = stderrOutput.text();
    EXPECT_GT(wholeSeconds, 0.95 * partsSeconds)
        << "spoken whole: " << wholeSeconds << " s, in parts: " << partsSeconds << " s";
    EXPECT_TRUE(printed.empty()) << printed.size() << " bytes on stderr, starting: " << printed.substr(0, 80);
}

}  // namespace
}  // namespace tixing::platform::speech
