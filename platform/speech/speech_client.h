#pragma once

#include "platform/settings.h"

#include <stop_token>
#include <string>
#include <string_view>

// A client of the online speech-synthesis service, one per announcement. It authenticates with the
// three credentials (a client-credentials token, kept for later announcements until shortly before
// it expires) and asks for Mandarin speech, voice 4, speed 5, pitch 3, volume 5, as MP3. The token
// and the open connections to the service live in sharedServiceState(), not in the client.
namespace tixing::platform::speech {

class SpeechClient {
public:
    SpeechClient(SpeechCredentials credentials, SpeechEndpoints endpoints, SpeechTimeouts timeouts = {});

    // The MP3 audio of text, exactly as the service returned it. Throws SpeechError when the
    // service cannot be reached within the timeouts (which bound the whole exchange, token
    // included), refuses the credentials or the request, or answers with something other than audio.
    // A stop request cuts the exchange short with a SpeechError. Nothing is sent when either
    // endpoint is one classifyEndpoint() refuses.
    std::string synthesize(std::string_view text, std::stop_token stop = {}) const;

private:
    SpeechCredentials credentials_;
    SpeechEndpoints endpoints_;
    SpeechTimeouts timeouts_;
};

}  // namespace tixing::platform::speech
