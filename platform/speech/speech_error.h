#pragma once

#include <stdexcept>

namespace tixing::platform::speech {

// Anything that keeps the speech service from giving us audio. Its message never carries a
// credential, a token or a reply body.
class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tixing::platform::speech
