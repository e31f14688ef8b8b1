#pragma once

#include <cstdlib>

namespace tixing::testing {

// Every notice also speaks; with speech off it does not, and should it be turned on again, with no
// credentials (not even from the user's own configuration file) and endpoints on a closed loopback
// port, no real host is ever contacted. Child processes inherit the setting.
inline void keepSpeechOffTheNetwork() {
    ::setenv("TIXING_SPEECH", "off", 1);
    for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"}) ::unsetenv(name);
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    ::setenv("TIXING_TOKEN_URL", "http://127.0.0.1:9/token", 1);
    ::setenv("TIXING_TTS_URL", "http://127.0.0.1:9/tts", 1);
}

}  // namespace tixing::testing
