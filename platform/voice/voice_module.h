#pragma once

#include "platform/audio/audio_player.h"
#include "platform/settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The boundary between the program and tixing_voice, the module of its own that holds everything
// needing libcurl, GStreamer or espeak-ng. The program loads it with its first announcement (see
// voice_loader.h), so that the panel starts, and stays, without those stacks until something is
// spoken. Program and module are built together from these declarations; the version and the
// sizes below keep a module from another build from being used.
namespace tixing::platform::voice {

// What went wrong, or nothing. No exception crosses the boundary: the module's exception types are
// its own copies, which the program's handlers would not know.
using Failure = std::optional<std::string>;

struct VoiceModuleEntries {
    std::uint32_t version;
    std::size_t entriesSize;
    std::size_t playbackOptionsSize;
    std::size_t credentialsSize;

    // Sets libcurl and GStreamer up; the loader calls it once, under its lock, before any other entry.
    Failure (*start)() noexcept;
    // The service's MP3 audio of text, into audio.
    Failure (*synthesizeWithService)(const SpeechCredentials& credentials, const SpeechEndpoints& endpoints,
                                     const SpeechTimeouts& timeouts, std::string_view text, std::stop_token stop,
                                     std::string& audio) noexcept;
    // The local voice's WAV audio of text, into audio.
    Failure (*synthesizeLocally)(std::string_view text, std::stop_token stop, std::string& audio) noexcept;
    Failure (*playFile)(const std::filesystem::path& file, audio::AudioFormat format,
                        const audio::PlaybackOptions& options) noexcept;
};

inline constexpr std::uint32_t voiceModuleVersion = 1;
inline constexpr const char* voiceModuleEntryPoint = "tixing_voice_module";

// What a module of this build reports about itself, to be compared with what the program expects.
inline constexpr VoiceModuleEntries voiceModuleLayout{
    .version = voiceModuleVersion,
    .entriesSize = sizeof(VoiceModuleEntries),
    .playbackOptionsSize = sizeof(audio::PlaybackOptions),
    .credentialsSize = sizeof(SpeechCredentials),
    .start = nullptr,
    .synthesizeWithService = nullptr,
    .synthesizeLocally = nullptr,
    .playFile = nullptr,
};

}  // namespace tixing::platform::voice

// The module's one exported symbol.
extern "C" const tixing::platform::voice::VoiceModuleEntries* tixing_voice_module() noexcept;
