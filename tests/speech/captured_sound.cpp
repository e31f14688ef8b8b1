/*
 * Records what a pipeline plays as a WAV file and measures how much of it is really sound.
 * captureSink gives the sink description that writes the file, captureOf walks the file's chunks
 * and scans its samples, and capturedAtLeast compares the result with a wanted length. Nothing is
 * shared between calls but the file itself, so a caller may ask again while the file is still
 * growing.
 */
#include "tests/speech/captured_sound.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tixing::testing {
namespace {

// About -30 dBFS: far above the dither or rounding noise of silence, far below speech.
constexpr int soundThreshold = 1000;

// Goes from the last byte down to the first: 44 AC 00 00 gives 0xAC44, which is 44100. The cast to
// unsigned char matters where char is signed, as a byte like 0xAC would otherwise set all the
// higher bits. The caller makes sure that at + size lies within bytes.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::string captureSink(const std::filesystem::path& file) {
    return "audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location=" + file.string();
}

std::optional<CapturedSound> captureOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;

    std::uint32_t rate = 0, channels = 0, bits = 0;
    std::string_view data;
    // The first 12 bytes are the RIFF header. Every turn moves on by at least the 8 bytes of a
    // chunk header, so the loop ends even when a chunk gives its size as 0.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id(bytes.data() + at, 4);
        const std::size_t size = littleEndian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        // A chunk may claim more than the file holds, so its size is cut to what is there.
        const std::size_t available = std::min(size, bytes.size() - body);
        if (id == "fmt " && available >= 16) {
            if (littleEndian(bytes, body, 2) != 1) return std::nullopt;  // not PCM
            channels = littleEndian(bytes, body + 2, 2);
            rate = littleEndian(bytes, body + 4, 4);
            bits = littleEndian(bytes, body + 14, 2);
        } else if (id == "data") {
            data = std::string_view(bytes.data() + body, available);
        }
        // Chunks start at even offsets: a body of 5 bytes is followed by one byte of padding.
        at = body + size + (size % 2);
    }
    if (rate == 0 || channels == 0 || bits != 16) return std::nullopt;

    const std::size_t frames = data.size() / (2 * channels);
    std::optional<std::size_t> first, last;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            // Through std::int16_t the bytes get their sign back: 0xFC18 becomes -1000, which is
            // still not above the threshold.
            const auto sample = static_cast<std::int16_t>(littleEndian(data, 2 * (frame * channels + channel), 2));
            if (std::abs(sample) > soundThreshold) {
                if (!first) first = frame;
                last = frame;
            }
        }
    }
    CapturedSound sound;
    sound.seconds = static_cast<double>(frames) / rate;
    // Both ends count: at 16000 Hz, frames 1600 to 17599 give 16000 frames, or 1 second. Silence
    // between them is included.
    if (first) sound.soundingSeconds = static_cast<double>(*last + 1 - *first) / rate;
    return sound;
}

bool capturedAtLeast(const std::filesystem::path& file, double soundingSeconds) {
    // wavenc puts the true sizes in its header once the stream has ended; until then the file may
    // read as holding less than it does.
    const auto sound = captureOf(file);
    return sound && sound->soundingSeconds >= soundingSeconds;
}

}  // namespace tixing::testing
