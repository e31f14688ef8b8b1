#include "platform/audio/audio_file_name.h"

namespace tixing::platform::audio {

int drawAudioFileNumber() {
    // A fresh device per draw keeps the program free of shared generator state; announcements are rare.
    std::random_device source;
    return drawAudioFileNumber(source);
}

std::string audioFileName(int number, AudioFormat format) {
    return "speak" + std::to_string(number) + (format == AudioFormat::wav ? ".wav" : ".mp3");
}

}  // namespace tixing::platform::audio
