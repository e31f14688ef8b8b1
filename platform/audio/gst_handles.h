#pragma once

#include <gst/gst.h>

#include <memory>

// Owners of GStreamer and GLib handles: never copied, released exactly once.
namespace tixing::platform::audio {

struct GstObjectUnref {
    void operator()(gpointer object) const noexcept { gst_object_unref(object); }
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const noexcept { gst_message_unref(message); }
};
struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};

template <typename Object>
using GstOwned = std::unique_ptr<Object, GstObjectUnref>;
using GstMessageOwned = std::unique_ptr<GstMessage, GstMessageUnref>;
using GErrorOwned = std::unique_ptr<GError, GErrorFree>;
using GCharOwned = std::unique_ptr<gchar, GFree>;

// A pipeline must be brought down to NULL before its last reference goes, or its streaming threads
// and the sink's device outlive it.
class PipelineOwner {
public:
    explicit PipelineOwner(GstElement* pipeline) noexcept : pipeline_(pipeline) {}
    ~PipelineOwner() {
        if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    }
    PipelineOwner(const PipelineOwner&) = delete;
    PipelineOwner& operator=(const PipelineOwner&) = delete;

    GstElement* get() const noexcept { return pipeline_.get(); }
    explicit operator bool() const noexcept { return pipeline_ != nullptr; }

private:
    GstOwned<GstElement> pipeline_;
};

// A message reaches us from GStreamer's streaming threads through its bus, whose lock is a GLib futex
// that ThreadSanitizer cannot see. Its fields are therefore read here, uninstrumented like the rest of
// GStreamer, rather than by the GST_MESSAGE_TYPE macro expanded into our own code.
[[gnu::no_sanitize("thread"), gnu::noipa]] inline GstMessageType messageType(GstMessage* message) noexcept {
    return GST_MESSAGE_TYPE(message);
}

}  // namespace tixing::platform::audio
