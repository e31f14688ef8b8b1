#include "platform/speech/audio_file_name.h"

namespace tixing::platform::speech {

int drawAudioFileNumber() {
    // A fresh device per draw keeps the program free of shared generator state; announcements are rare.
    std::random_device source;
    return drawAudioFileNumber(source);
}

std::string audioFileName(int number) {
    return "speak" + std::to_string(number) + ".mp3";
}

}  // namespace tixing::platform::speech
