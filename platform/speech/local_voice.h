#pragma once

#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

// The voice on the machine itself: espeak-ng's Mandarin ("cmn"), in this process, with no network
// and no account. It sounds robotic but can be understood; it speaks when the online service has
// not been set up.
namespace tixing::platform::speech {

class LocalVoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A WAV file (16-bit mono PCM) of text spoken at the service's normal speed. Throws LocalVoiceError
// when espeak-ng or its Mandarin voice cannot be loaded, or when a stop is requested. Announcements
// on several threads take turns: espeak-ng keeps one synthesis state for the whole process.
std::string synthesizeLocally(std::string_view text, std::stop_token stop = {});

}  // namespace tixing::platform::speech
