#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

// Plays MP3 files with GStreamer's playbin. Any number of files may play at once, each on the
// thread that asked for it.
namespace tixing::platform::audio {

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlaybackOptions {
    // A gst-launch style sink description ("fakesink sync=true", "pulsesink"); none for the
    // automatic sink.
    std::optional<std::string> sinkDescription;
    // A sink that never finishes must not hold its thread forever; no announcement is this long.
    std::chrono::milliseconds limit = std::chrono::minutes(5);
    // Cuts playback short when a stop is requested.
    std::stop_token stop{};
};

// gst_init, once; later calls do nothing. Call before threads start. Throws AudioError when
// GStreamer cannot start.
void initAudio();

// Plays the file and returns once it has played to its end. Throws AudioError when it cannot be
// played (no such file, not audio, a sink that cannot be made or opened), is still playing when
// the limit has passed, or was stopped.
void playFile(const std::filesystem::path& file, const PlaybackOptions& options = {});

}  // namespace tixing::platform::audio
