#pragma once

#include <cstdlib>

namespace tixing::testing {

// Every notice also speaks; with no credentials (not even from the user's own configuration file)
// and endpoints on a closed loopback port, speech fails at once and no real host is ever contacted.
// Child processes inherit the setting.
inline void keepSpeechOffTheNetwork() {
    for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"}) ::unsetenv(name);
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    ::setenv("TIXING_TOKEN_URL", "http://127.0.0.1:9/token", 1);
    ::setenv("TIXING_TTS_URL", "http://127.0.0.1:9/tts", 1);
}

}  // namespace tixing::testing
