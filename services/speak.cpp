#include "services/speak.h"

#include "platform/audio/audio_file_name.h"
#include "platform/audio/private_audio_file.h"
#include "platform/settings.h"
#include "platform/tasks.h"
#include "platform/voice/voice_loader.h"
#include "services/function.h"

namespace tixing {
namespace {

using platform::audio::AudioFormat;

// The audio goes to a file that exists only while it plays. Its directory is made before the audio
// is asked for, so that nothing (the credentials least of all) leaves the process for an
// announcement that would have nowhere to go.
template <typename Synthesis>
void speakThrough(const platform::voice::Voice& voice, AudioFormat format, Synthesis synthesize) {
    platform::audio::PrivateAudioFile file(
        platform::audio::audioFileName(platform::audio::drawAudioFileNumber(), format));
    file.write(synthesize());
    voice.playFile(file.path(), format, {.sinkDescription = platform::readAudioSink(), .stop = platform::stopToken()});
    file.remove();
}

}  // namespace

// Any failure leaves by an exception, which the task runner drops: an announcement that cannot be
// made is simply not heard. The audio file is removed on every way out. A program that is ending
// cuts its announcements short, wherever they are.
void speakWith(const platform::voice::Voice& voice, const std::string& text) {
    const platform::VoiceChoice choice = platform::readVoiceChoice();
    if (choice == platform::VoiceChoice::off) return;
    const platform::SpeechCredentials credentials = platform::givenSpeechCredentials();
    // The voice on the machine speaks only where the service has not been set up at all, or where
    // it is asked for: a service that fails stays silent rather than change voices.
    if (choice == platform::VoiceChoice::local || (choice == platform::VoiceChoice::automatic && credentials.none())) {
        speakThrough(voice, AudioFormat::wav, [&] { return voice.synthesizeLocally(text, platform::stopToken()); });
        return;
    }
    if (!credentials.complete()) throw std::runtime_error("the speech service's credentials are not configured");
    const platform::SpeechEndpoints endpoints = platform::readSpeechEndpoints();
    const platform::SpeechTimeouts timeouts = platform::readSpeechTimeouts();
    speakThrough(voice, AudioFormat::mp3, [&] {
        return voice.synthesizeWithService(credentials, endpoints, timeouts, text, platform::stopToken());
    });
}

void Function::speak(std::string text) const { speakWith(platform::voice::Voice(&platform::voice::voiceModule), text); }

}  // namespace tixing
