#pragma once

// The two kinds of audio the program makes or asks for: MP3 from the speech service, WAV from the
// voice on the machine. Nothing else is ever decoded.
namespace tixing::platform::audio {

enum class AudioFormat {
    mp3,
    wav,
};

}  // namespace tixing::platform::audio
