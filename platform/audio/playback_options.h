#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace tixing::platform::audio {

// How a file is played.
struct PlaybackOptions {
    // A gst-launch style sink description ("fakesink sync=true", "pulsesink"); none for the
    // automatic sink.
    std::optional<std::string> sinkDescription;
    // A sink that never finishes must not hold its thread forever; no announcement is this long.
    std::chrono::milliseconds limit = std::chrono::minutes(5);
    // Cuts playback short when a stop is requested.
    std::stop_token stop{};
};

}  // namespace tixing::platform::audio
