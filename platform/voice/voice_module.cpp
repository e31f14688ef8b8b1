// tixing_voice: the module itself. It links the speech client (libcurl), the local voice
// (espeak-ng) and the player (GStreamer), and nothing of the program's process-wide state: tasks,
// the stop request and the private audio files stay in the program, which hands in what they give.
#include "platform/voice/voice_module.h"

#include "platform/speech/http_post.h"
#include "platform/speech/local_voice.h"
#include "platform/speech/speech_client.h"

#include <openssl/crypto.h>

#include <exception>
#include <utility>

namespace tixing::platform::voice {
namespace {

template <typename Body>
Failure failureOf(Body body) noexcept {
    try {
        body();
        return std::nullopt;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown failure";
    }
}

Failure start() noexcept {
    return failureOf([] {
        // libcurl 7.84 and later make curl_global_init thread-safe (CURL_VERSION_THREADSAFE); this
        // runs under the loader's lock all the same, before any transfer.
        speech::initHttp();
        audio::initAudio();
    });
}

Failure synthesizeWithService(const SpeechCredentials& credentials, const SpeechEndpoints& endpoints,
                              const SpeechTimeouts& timeouts, std::string_view text, std::stop_token stop,
                              std::string& audio) noexcept {
    Failure failure =
        failureOf([&] { audio = speech::SpeechClient(credentials, endpoints, timeouts).synthesize(text, stop); });
    // OpenSSL keeps state for each thread that uses it (its random generators, its errors) and frees
    // it from the thread's exit handlers, which run after the task has been counted as ended: a
    // program whose last task this was could exit first, leaving that state unfreed. So it goes now.
    OPENSSL_thread_stop();
    return failure;
}

Failure synthesizeLocally(std::string_view text, std::stop_token stop, std::string& audio) noexcept {
    return failureOf([&] { audio = speech::synthesizeLocally(text, std::move(stop)); });
}

Failure playFile(const std::filesystem::path& file, audio::AudioFormat format,
                 const audio::PlaybackOptions& options) noexcept {
    return failureOf([&] { audio::playFile(file, format, options); });
}

constexpr VoiceModuleEntries entries = [] {
    VoiceModuleEntries made = voiceModuleLayout;
    made.start = &start;
    made.synthesizeWithService = &synthesizeWithService;
    made.synthesizeLocally = &synthesizeLocally;
    made.playFile = &playFile;
    return made;
}();

}  // namespace
}  // namespace tixing::platform::voice

extern "C" [[gnu::visibility("default")]] const tixing::platform::voice::VoiceModuleEntries*
tixing_voice_module() noexcept {
    return &tixing::platform::voice::entries;
}
