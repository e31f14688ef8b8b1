#pragma once

#include "platform/audio/audio_format.h"
#include "platform/audio/playback_options.h"
#include "platform/settings.h"
#include "platform/voice/voice_module.h"

#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

// The caller's side of the voice module: speech and playback in this side's own types, carried over
// the module's entries (voice_module.h) in plain ones.
namespace tixing::platform::voice {

// Whatever kept the module from its work, with the module's reason, or the loader's.
class VoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Voice {
public:
    // Where the entries come from, asked at each call: voiceModule (voice_loader.h), which loads the
    // module with the first, or voiceEntries (voice_entries.h) where they are linked in. Whatever it
    // throws comes back as a VoiceError.
    explicit Voice(const Entries& (*source)()) : source_(source) {}

    // The service's MP3 audio of text; the local voice's WAV audio of text; the file played to its
    // end. Each throws VoiceError when that cannot be done, or was stopped.
    std::string synthesizeWithService(const SpeechCredentials& credentials, const SpeechEndpoints& endpoints,
                                      const SpeechTimeouts& timeouts, std::string_view text,
                                      const std::stop_token& stop) const;
    std::string synthesizeLocally(std::string_view text, const std::stop_token& stop) const;
    void playFile(const std::filesystem::path& file, audio::AudioFormat format,
                  const audio::PlaybackOptions& options) const;

private:
    const Entries& entries() const;

    const Entries& (*source_)();
};

}  // namespace tixing::platform::voice
