#pragma once

#include <chrono>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>

// The program's few settings. They are read from the environment each time they are asked for, so
// that an announcement uses whatever is in force when it starts (and tests can set them).
namespace tixing::platform {

// The speech service's three credentials. Never printed or logged; carried only to the client.
struct SpeechCredentials {
    std::string appId;
    std::string apiKey;
    std::string secretKey;

    bool complete() const { return !appId.empty() && !apiKey.empty() && !secretKey.empty(); }
    bool none() const { return appId.empty() && apiKey.empty() && secretKey.empty(); }
};

// Which voice speaks (TIXING_SPEECH).
enum class VoiceChoice {
    automatic,  // "auto": the service when any credential is given, else the voice on the machine
    service,
    local,
    off,
};

struct SpeechEndpoints {
    std::string tokenUrl;
    std::string synthesisUrl;
};

// Bounds on talking to the speech service. The defaults are the longest a dead or stalled network
// may hold an announcement; TIXING_SPEECH_TIMEOUT_MS can only shorten them.
struct SpeechTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds total{30000};
};

// TIXING_APP_ID, TIXING_API_KEY and TIXING_SECRET_KEY, each from the environment when set and not
// empty, else from the APP_ID=, API_KEY= and SECRET_KEY= lines of speechConfigFile(); empty where
// neither gives it. The file is read only when it is a regular file (not a link to one) of at most
// 64 KiB; one that is not is ignored, and one that others can read is read all the same, each with a
// line on stderr, printed the first time in a run only.
SpeechCredentials givenSpeechCredentials();
// The same, but throws std::runtime_error when any of the three is missing.
SpeechCredentials readSpeechCredentials();
// Forgets which of those lines have been printed, so that the next reading warns as the first of
// the run does (tests start each case this way).
void forgetPrintedConfigWarnings();

// TIXING_SPEECH: auto, service, local or off, in any case; automatic when unset or anything else.
VoiceChoice readVoiceChoice();

// $XDG_CONFIG_HOME/tixing/speech.conf, or ~/.config/tixing/speech.conf when XDG_CONFIG_HOME is unset
// or not absolute.
std::string speechConfigFile();

// Fills the credentials that the lines of a configuration file give; leaves the others as they are.
// Lines are KEY=value, blanks around key and value ignored; lines starting with # are comments. As
// in a shell script, a line may start with "export", and single or double quotes around the whole
// value are not part of it. A byte-order mark before the first line is skipped.
void readSpeechConfig(std::istream& lines, SpeechCredentials& credentials);

// TIXING_TOKEN_URL and TIXING_TTS_URL, or the service's own endpoints.
SpeechEndpoints readSpeechEndpoints();

SpeechTimeouts readSpeechTimeouts();

// TIXING_AUDIO_SINK, a GStreamer sink description; nothing when the automatic sink should be used.
std::optional<std::string> readAudioSink();

// How many notices may hold an X connection at once: 64, a quarter of what an X server lets connect
// by default. TIXING_TEST_NOTICE_CONNECTIONS (tests) can only lower it, to 1 at the least.
std::size_t readNoticeConnectionLimit();

}  // namespace tixing::platform
