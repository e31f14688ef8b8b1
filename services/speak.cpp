#include "services/function.h"

#include "platform/audio/audio_player.h"
#include "platform/audio/private_audio_file.h"
#include "platform/settings.h"
#include "platform/speech/audio_file_name.h"
#include "platform/speech/speech_client.h"
#include "platform/tasks.h"

namespace tixing {

// Any failure leaves by an exception, which the task runner drops: an announcement that cannot be
// made is simply not heard. The audio file is removed on every way out.
void Function::speak(std::string text) const {
    platform::SpeechCredentials credentials = platform::readSpeechCredentials();
    const std::string fileName = platform::speech::audioFileName(platform::speech::drawAudioFileNumber());

    const platform::speech::SpeechClient client(std::move(credentials), platform::readSpeechEndpoints(),
                                                platform::readSpeechTimeouts());
    // A program that is ending cuts its announcements short, wherever they are.
    const std::string audio = client.synthesize(text, platform::stopToken());

    platform::audio::PrivateAudioFile file(fileName, audio);
    platform::audio::playFile(file.path(),
                              {.sinkDescription = platform::readAudioSink(), .stop = platform::stopToken()});
    file.remove();
}

}  // namespace tixing
