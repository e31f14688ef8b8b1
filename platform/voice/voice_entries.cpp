// Nothing of the program's process-wide state is here: tasks, the stop request and the private
// audio files stay in the program, which hands in what they give.
#include "platform/voice/voice_entries.h"

#include "platform/audio/audio_player.h"
#include "platform/speech/http_post.h"
#include "platform/speech/local_voice.h"
#include "platform/speech/speech_client.h"

#include <openssl/crypto.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace tixing::platform::voice {
namespace {

std::string_view viewOf(Bytes bytes) { return {bytes.data, bytes.size}; }
std::string stringOf(Bytes bytes) { return std::string(viewOf(bytes)); }

void give(ByteSink sink, std::string_view bytes) { sink.take(sink.context, bytes.data(), bytes.size()); }

// The caller's stop request, as a stop token of this side's own for as long as this lives.
class StopRelay {
public:
    explicit StopRelay(StopRequest stop) : stop_(stop), watching_(stop.watch(stop.context, &relay, &source_)) {}
    ~StopRelay() { stop_.unwatch(watching_); }
    StopRelay(const StopRelay&) = delete;
    StopRelay& operator=(const StopRelay&) = delete;

    std::stop_token token() const { return source_.get_token(); }

private:
    static void relay(void* source) { static_cast<std::stop_source*>(source)->request_stop(); }

    StopRequest stop_;
    std::stop_source source_;
    void* watching_;  // after source_, which it may stop at once
};

template <typename Body>
bool succeeds(ByteSink failure, Body body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        give(failure, error.what());
    } catch (...) {
        give(failure, "an unknown failure");
    }
    return false;
}

bool start(ByteSink failure) {
    return succeeds(failure, [] {
        // libcurl 7.84 and later make curl_global_init thread-safe (CURL_VERSION_THREADSAFE); this
        // runs under the loader's lock all the same, before any transfer.
        speech::initHttp();
        audio::initAudio();
    });
}

bool synthesizeWithService(const ServiceRequest* request, StopRequest stop, ByteSink audio, ByteSink failure) {
    const bool done = succeeds(failure, [&] {
        const StopRelay relay(stop);
        const speech::SpeechClient client(
            {stringOf(request->appId), stringOf(request->apiKey), stringOf(request->secretKey)},
            {stringOf(request->tokenUrl), stringOf(request->synthesisUrl)},
            {std::chrono::milliseconds(request->connectMilliseconds),
             std::chrono::milliseconds(request->totalMilliseconds)});
        give(audio, client.synthesize(viewOf(request->text), relay.token()));
    });
    // OpenSSL keeps state for each thread that uses it (its random generators, its errors) and frees
    // it from the thread's exit handlers, which run after the task has been counted as ended: a
    // program whose last task this was could exit first, leaving that state unfreed. So it goes now.
    OPENSSL_thread_stop();
    return done;
}

bool synthesizeLocally(Bytes text, StopRequest stop, ByteSink audio, ByteSink failure) {
    return succeeds(failure, [&] {
        const StopRelay relay(stop);
        give(audio, speech::synthesizeLocally(viewOf(text), relay.token()));
    });
}

bool playFile(const Playback* playback, StopRequest stop, ByteSink failure) {
    return succeeds(failure, [&] {
        const StopRelay relay(stop);
        audio::AudioFormat format{};
        switch (playback->format) {
        case Format::mp3: format = audio::AudioFormat::mp3; break;
        case Format::wav: format = audio::AudioFormat::wav; break;
        default: throw audio::AudioError("no such audio format");
        }
        audio::PlaybackOptions options{
            .sinkDescription = std::nullopt,
            .limit = std::chrono::milliseconds(playback->limitMilliseconds),
            .stop = relay.token(),
        };
        if (playback->sinkDescription.data != nullptr) options.sinkDescription = stringOf(playback->sinkDescription);
        audio::playFile(std::filesystem::path(viewOf(playback->file)), format, options);
    });
}

constexpr Entries entries{
    .start = &start,
    .synthesizeWithService = &synthesizeWithService,
    .synthesizeLocally = &synthesizeLocally,
    .playFile = &playFile,
};

}  // namespace

const Entries& voiceEntries() { return entries; }

}  // namespace tixing::platform::voice
