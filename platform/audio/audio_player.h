#pragma once

#include "platform/audio/audio_format.h"
#include "platform/audio/playback_options.h"

#include <filesystem>
#include <stdexcept>

// Plays MP3 and WAV files with GStreamer, through a pipeline fixed for the one format the caller
// says the file is in: no search over the installed demuxers and decoders, so audio of any other kind
// is refused, not decoded. Any number of files may play at once, each on the thread that asked for it.
namespace tixing::platform::audio {

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// gst_init, once, on whichever thread plays first; later calls do nothing. Throws AudioError when
// GStreamer cannot start.
void initAudio();

// Plays the file and returns once it has played to its end. Throws AudioError when it cannot be
// played (no such file, not audio in that format, a sink that cannot be made or opened), is still
// playing when the limit has passed, or was stopped.
void playFile(const std::filesystem::path& file, AudioFormat format, const PlaybackOptions& options = {});

}  // namespace tixing::platform::audio
