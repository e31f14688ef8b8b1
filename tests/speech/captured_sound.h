#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tixing::testing {

// What a capture sink ("audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink") wrote.
struct CapturedSound {
    double seconds = 0;          // all of it, silence included
    double soundingSeconds = 0;  // from the first sample well above silence to the last
};

// The sink description that captures to file as 16-bit WAV, for captureOf to read.
std::string captureSink(const std::filesystem::path& file);

// Nothing when there is no such file or it is no 16-bit PCM WAV.
std::optional<CapturedSound> captureOf(const std::filesystem::path& file);

// Whether the file holds, complete, at least that many seconds of sound.
bool capturedAtLeast(const std::filesystem::path& file, double soundingSeconds);

}  // namespace tixing::testing
