/*
 * Finds out how long a media file plays by prerolling it in a silent playbin and asking the
 * pipeline. Setting the state only starts the work; the outcome arrives as a message on the bus,
 * and the duration is queried after that. GStreamer must have been initialised by the caller.
 */
#include "tests/speech/media_duration.h"

#include "platform/audio/gst_handles.h"

#include <stdexcept>

namespace tixing::testing {

using platform::audio::GCharOwned;
using platform::audio::GstMessageOwned;
using platform::audio::GstOwned;
using platform::audio::messageType;
using platform::audio::PipelineOwner;

std::chrono::nanoseconds mediaDuration(const std::filesystem::path& file) {
    GCharOwned uri(gst_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr));
    PipelineOwner playbin(gst_element_factory_make("playbin", nullptr));
    if (!uri || !playbin) throw std::runtime_error("cannot build a probe");
    // A new element has a floating reference, which this turns into one that the owner really
    // holds.
    gst_object_ref_sink(playbin.get());
    g_object_set(playbin.get(), "uri", uri.get(), "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);

    GstOwned<GstBus> bus(gst_element_get_bus(playbin.get()));
    // PAUSED decodes up to the first buffer without playing on, so the probe does not last as long
    // as the file.
    gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
    // Once prerolled, the decoder knows the duration.
    GstMessageOwned message(gst_bus_timed_pop_filtered(
        bus.get(), 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    // No message at all means that the ten seconds ran out.
    if (!message || messageType(message.get()) != GST_MESSAGE_ASYNC_DONE) {
        throw std::runtime_error("cannot preroll " + file.string());
    }
    // Even prerolled, the parser sometimes cannot answer yet; it announces when it can.
    gint64 duration = -1;
    // At most 50 waits of 100 ms, about 5 seconds. A message only cuts a wait short; the query
    // decides.
    for (int attempt = 0; attempt < 50 && !gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &duration);
         ++attempt) {
        GstMessageOwned changed(gst_bus_timed_pop_filtered(bus.get(), 100 * GST_MSECOND, GST_MESSAGE_DURATION_CHANGED));
    }
    if (duration <= 0) throw std::runtime_error("cannot tell how long " + file.string() + " plays");
    return std::chrono::nanoseconds(duration);
}

}  // namespace tixing::testing
