#include "platform/audio/audio_player.h"

#include "platform/audio/gst_handles.h"

#include <mutex>

namespace tixing::platform::audio {
namespace {

constexpr const char* stopMessageName = "tixing-stop";

// The one decoder each format may reach. A parser that finds no frame of its format in the file
// fails the playback, so a file of any other kind is refused here, whatever its name or label.
const char* decodingFor(AudioFormat format) {
    switch (format) {
    case AudioFormat::mp3: return "mpegaudioparse ! mpg123audiodec ! audioconvert ! audioresample";
    case AudioFormat::wav: return "wavparse ! audioconvert ! audioresample";
    }
    throw AudioError("no such audio format");
}

// A bin made from a gst-launch style description, with its open ends as the bin's own pads.
GstOwned<GstElement> binFromDescription(const char* description, const char* failure) {
    GError* rawError = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &rawError);
    GErrorOwned error(rawError);
    // Owned here until the pipeline holds its own reference, whatever happens in between.
    if (bin != nullptr) gst_object_ref_sink(bin);
    GstOwned<GstElement> owned(bin);
    if (error || !owned) throw AudioError(failure);
    return owned;
}

GstOwned<GstElement> element(const char* factory, const char* failure) {
    GstElement* made = gst_element_factory_make(factory, nullptr);
    if (made != nullptr) gst_object_ref_sink(made);
    GstOwned<GstElement> owned(made);
    if (!owned) throw AudioError(failure);
    return owned;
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

void playFile(const std::filesystem::path& file, AudioFormat format, const PlaybackOptions& options) {
    initAudio();

    GstOwned<GstElement> source = element("filesrc", "GStreamer has no file source");
    g_object_set(source.get(), "location", file.c_str(), nullptr);
    GstOwned<GstElement> decoding = binFromDescription(decodingFor(format), "GStreamer cannot decode this format");
    GstOwned<GstElement> sink =
        options.sinkDescription ? binFromDescription(options.sinkDescription->c_str(), "the audio sink cannot be made")
                                : element("autoaudiosink", "GStreamer has no automatic audio sink");

    PipelineOwner pipeline(gst_pipeline_new(nullptr));
    if (!pipeline) throw AudioError("GStreamer cannot make a pipeline");
    gst_object_ref_sink(pipeline.get());
    // The pipeline takes references of its own; ours go at the end of this scope.
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), decoding.get(), sink.get(), nullptr);
    if (!gst_element_link_many(source.get(), decoding.get(), sink.get(), nullptr)) {
        throw AudioError("the audio pipeline cannot be linked");
    }

    GstOwned<GstBus> bus(gst_element_get_bus(pipeline.get()));
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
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
