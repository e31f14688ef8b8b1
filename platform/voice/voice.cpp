/*
 * Turns each call into one call of a module entry, with strings, durations and the stop token
 * rewritten as plain structs that point into the caller's own objects. The entries are fetched
 * first, so a failure to load ends the call before anything is built. What the module hands back
 * gathers in local strings, and a false result becomes an exception before any audio is taken.
 */
#include "platform/voice/voice.h"

#include "platform/voice/collected_bytes.h"

#include <exception>

namespace tixing::platform::voice {
namespace {

Bytes bytesOf(std::string_view text) { return {text.data(), text.size()}; }

// A stop request of this side, watched by a stop callback of this side's own on the module's behalf.
struct Notify {
    void (*notify)(void*);
    void* argument;
    void operator()() const noexcept { notify(argument); }
};

// Keeps only the token's address, so the token must outlive the module's call.
StopRequest requestOf(const std::stop_token& stop) {
    return {
        .context = const_cast<std::stop_token*>(&stop),
        .watch = [](void* context, void (*notify)(void*), void* argument) -> void* {
            try {
                // If a stop was already requested, the constructor runs notify right here, before
                // watch returns.
                return new std::stop_callback<Notify>(*static_cast<const std::stop_token*>(context),
                                                      Notify{notify, argument});
            } catch (...) {
                notify(argument);  // what cannot be watched is stopped at once, never left running
                // Unwatching this null later is harmless, since deleting a null pointer does
                // nothing.
                return nullptr;
            }
        },
        .unwatch = [](void* watching) { delete static_cast<std::stop_callback<Notify>*>(watching); },
    };
}

// Runs one entry; its failure comes back as a VoiceError with the module's reason.
template <typename Call>
void run(Call call) {
    CollectedBytes failure;
    // When the reason itself could not be stored, take throws std::bad_alloc here instead of a
    // VoiceError.
    if (!call(failure.sink())) throw VoiceError(failure.take());
}

}  // namespace

const Entries& Voice::entries() const {
    try {
        return source_();
    } catch (const std::exception& error) {
        throw VoiceError(error.what());
    }
}

std::string Voice::synthesizeWithService(const SpeechCredentials& credentials, const SpeechEndpoints& endpoints,
                                         const SpeechTimeouts& timeouts, std::string_view text,
                                         const std::stop_token& stop) const {
    const Entries& module = entries();
    const ServiceRequest request{
        .appId = bytesOf(credentials.appId),
        .apiKey = bytesOf(credentials.apiKey),
        .secretKey = bytesOf(credentials.secretKey),
        .tokenUrl = bytesOf(endpoints.tokenUrl),
        .synthesisUrl = bytesOf(endpoints.synthesisUrl),
        .connectMilliseconds = timeouts.connect.count(),
        .totalMilliseconds = timeouts.total.count(),
        .text = bytesOf(text),
    };
    CollectedBytes audio;
    run([&](ByteSink failure) {
        return module.synthesizeWithService(&request, requestOf(stop), audio.sink(), failure);
    });
    // Reached only on success: after a failure run has thrown, and any partial audio is dropped.
    // Audio lost to a lack of memory throws std::bad_alloc.
    return audio.take();
}

std::string Voice::synthesizeLocally(std::string_view text, const std::stop_token& stop) const {
    const Entries& module = entries();
    CollectedBytes audio;
    run([&](ByteSink failure) {
        return module.synthesizeLocally(bytesOf(text), requestOf(stop), audio.sink(), failure);
    });
    return audio.take();
}

void Voice::playFile(const std::filesystem::path& file, audio::AudioFormat format,
                     const audio::PlaybackOptions& options) const {
    const Entries& module = entries();
    // native() returns a reference to the path's own string, so the pointer stays good through the
    // call; a temporary string would be gone by then. Any format but mp3 goes over as wav.
    const Playback playback{
        .file = bytesOf(file.native()),
        .format = format == audio::AudioFormat::mp3 ? Format::mp3 : Format::wav,
        .sinkDescription = options.sinkDescription ? bytesOf(*options.sinkDescription) : Bytes{nullptr, 0},
        .limitMilliseconds = options.limit.count(),
    };
    run([&](ByteSink failure) { return module.playFile(&playback, requestOf(options.stop), failure); });
}

}  // namespace tixing::platform::voice
