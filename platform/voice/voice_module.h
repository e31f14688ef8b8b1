#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The boundary between the program and tixing_voice, the module of its own that holds everything
// needing libcurl, GStreamer or espeak-ng. The program loads it with its first announcement (see
// voice_loader.h), so that the panel starts, and stays, without those stacks until something is
// spoken.
//
// Only C types cross it: pointers, sizes, integers and functions. The program links its own copy of
// the C++ runtime in (app/CMakeLists.txt) and the module loads the shared one, so a std::string,
// std::stop_token or std::filesystem::path made on one side and used on the other would hang on the
// two copies agreeing on its layout, its allocation and the state behind it. Each side's library objects stay on its own
// side; exceptions do not cross either. The module is the one the program was built with (the loader
// checks its digest), so nothing here needs a version.
namespace tixing::platform::voice {

// Bytes that the caller owns for the length of the call, not terminated: a text, a URL, a file name.
struct Bytes {
    const char* data;
    std::size_t size;
};

// Where the module hands back what it made, audio or the reason for a failure: take appends the bytes
// to what the caller collects, on the thread of the call, before the call returns.
struct ByteSink {
    void* context;
    void (*take)(void* context, const char* data, std::size_t size);
};

// The caller's stop request. watch has notify(argument) called once a stop is requested, on whichever
// thread requests it, or at once when it has been already; unwatch(what watch returned) ends that,
// waiting for a notify already under way. Each watch is unwatched before the call returns.
struct StopRequest {
    void* context;
    void* (*watch)(void* context, void (*notify)(void* argument), void* argument);
    void (*unwatch)(void* watching);
};

struct ServiceRequest {
    Bytes appId;
    Bytes apiKey;
    Bytes secretKey;
    Bytes tokenUrl;
    Bytes synthesisUrl;
    std::int64_t connectMilliseconds;
    std::int64_t totalMilliseconds;
    Bytes text;
};

// audio::AudioFormat's values.
enum class Format : std::int32_t { mp3 = 0, wav = 1 };

struct Playback {
    Bytes file;
    Format format;
    Bytes sinkDescription;  // data null for the automatic sink
    std::int64_t limitMilliseconds;
};

// Each entry returns true when it has done its work, or false with the reason handed to failure.
struct Entries {
    // Sets libcurl and GStreamer up; called once, before any other entry.
    bool (*start)(ByteSink failure);
    // The service's MP3 audio of the request's text, into audio.
    bool (*synthesizeWithService)(const ServiceRequest* request, StopRequest stop, ByteSink audio, ByteSink failure);
    // The local voice's WAV audio of text, into audio.
    bool (*synthesizeLocally)(Bytes text, StopRequest stop, ByteSink audio, ByteSink failure);
    // Plays the file to its end.
    bool (*playFile)(const Playback* playback, StopRequest stop, ByteSink failure);
};

static_assert(std::is_standard_layout_v<Entries> && std::is_trivially_copyable_v<Entries>);
static_assert(std::is_standard_layout_v<ServiceRequest> && std::is_trivially_copyable_v<ServiceRequest>);
static_assert(std::is_standard_layout_v<Playback> && std::is_trivially_copyable_v<Playback>);

inline constexpr const char* voiceModuleEntryPoint = "tixing_voice_module";

}  // namespace tixing::platform::voice

// The module's one exported symbol.
extern "C" const tixing::platform::voice::Entries* tixing_voice_module();
