// The program's side of the speech and audio interfaces: each call goes to the same function in
// tixing_voice, loaded on the first, and a failure there comes back as this side's own exception.
// The tests and the module link the real implementations instead.
#include "platform/audio/audio_player.h"
#include "platform/speech/local_voice.h"
#include "platform/speech/speech_client.h"
#include "platform/speech/speech_error.h"
#include "platform/voice/voice_loader.h"

#include <utility>

namespace tixing::platform {
namespace {

template <typename Error, typename Call>
void forward(Call call) {
    const voice::VoiceModuleEntries* entries = nullptr;
    try {
        entries = &voice::voiceModule();
    } catch (const std::runtime_error& error) {
        throw Error(error.what());
    }
    if (const voice::Failure failure = call(*entries)) throw Error(*failure);
}

}  // namespace

namespace speech {

SpeechClient::SpeechClient(SpeechCredentials credentials, SpeechEndpoints endpoints, SpeechTimeouts timeouts)
    : credentials_(std::move(credentials)), endpoints_(std::move(endpoints)), timeouts_(timeouts) {}

std::string SpeechClient::synthesize(std::string_view text, std::stop_token stop) const {
    std::string audio;
    forward<SpeechError>([&](const voice::VoiceModuleEntries& module) {
        return module.synthesizeWithService(credentials_, endpoints_, timeouts_, text, stop, audio);
    });
    return audio;
}

std::string synthesizeLocally(std::string_view text, std::stop_token stop) {
    std::string audio;
    forward<LocalVoiceError>(
        [&](const voice::VoiceModuleEntries& module) { return module.synthesizeLocally(text, stop, audio); });
    return audio;
}

}  // namespace speech

namespace audio {

void playFile(const std::filesystem::path& file, AudioFormat format, const PlaybackOptions& options) {
    forward<AudioError>(
        [&](const voice::VoiceModuleEntries& module) { return module.playFile(file, format, options); });
}

}  // namespace audio
}  // namespace tixing::platform
