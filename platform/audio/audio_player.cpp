#include "platform/audio/audio_player.h"

#include "platform/audio/gst_handles.h"

#include <mutex>

namespace tixing::platform::audio {
namespace {

// playbin's GstPlayFlags, which it registers at run time and no header declares. Audio only: an MP3
// with cover art must not open a video window.
constexpr guint playAudio = 0x2;
constexpr guint playSoftVolume = 0x10;
constexpr const char* stopMessageName = "tixing-stop";

GstElement* makeSink(const std::string& description) {
    GError* rawError = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &rawError);
    GErrorOwned error(rawError);
    if (sink != nullptr) {
        // Owned here until playbin holds its own reference, whatever happens in between.
        gst_object_ref_sink(sink);
    }
    GstOwned<GstElement> owned(sink);
    if (error || !owned) throw AudioError("the audio sink cannot be made");
    return owned.release();
}

std::string errorText(GstMessage* message) {
    GError* rawError = nullptr;
    gchar* rawDebug = nullptr;
    gst_message_parse_error(message, &rawError, &rawDebug);
    GErrorOwned error(rawError);
    GCharOwned debug(rawDebug);
    return error && error->message ? error->message : "unknown error";
}

}  // namespace

void initAudio() {
    static std::once_flag once;
    std::call_once(once, [] {
        GError* rawError = nullptr;
        if (!gst_init_check(nullptr, nullptr, &rawError)) {
            GErrorOwned error(rawError);
            throw AudioError("GStreamer cannot start");
        }
    });
}

void playFile(const std::filesystem::path& file, const PlaybackOptions& options) {
    initAudio();

    GError* rawError = nullptr;
    GCharOwned uri(gst_filename_to_uri(file.c_str(), &rawError));
    GErrorOwned uriError(rawError);
    if (!uri) throw AudioError("the audio file has no URI");

    PipelineOwner playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin) throw AudioError("GStreamer has no playbin");
    gst_object_ref_sink(playbin.get());

    g_object_set(playbin.get(), "uri", uri.get(), "flags", playAudio | playSoftVolume, nullptr);
    if (options.sinkDescription) {
        GstOwned<GstElement> sink(makeSink(*options.sinkDescription));
        g_object_set(playbin.get(), "audio-sink", sink.get(), nullptr);
    }

    GstOwned<GstBus> bus(gst_element_get_bus(playbin.get()));
    if (gst_element_set_state(playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        throw AudioError("the audio file cannot be played");
    }

    // A stop arrives on the bus as a message of the program's own, so the one wait below ends at
    // once without polling.
    std::stop_callback stopOnRequest(options.stop, [&bus] {
        gst_bus_post(bus.get(), gst_message_new_application(nullptr, gst_structure_new_empty(stopMessageName)));
    });

    // Only end of stream, errors and the stop are wanted from the bus; everything else it carries
    // is dropped by the filter. No main loop is needed for that.
    const GstClockTime limit = static_cast<GstClockTime>(std::chrono::nanoseconds(options.limit).count());
    GstMessageOwned message(gst_bus_timed_pop_filtered(
        bus.get(), limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION)));
    if (!message) throw AudioError("the audio did not finish in time");
    switch (messageType(message.get())) {
    case GST_MESSAGE_ERROR: throw AudioError("the audio file cannot be played: " + errorText(message.get()));
    case GST_MESSAGE_APPLICATION: throw AudioError("the audio was stopped");
    default: break;
    }
}

}  // namespace tixing::platform::audio
