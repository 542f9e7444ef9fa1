// GStreamer's decode of a file, as a player seeks in it: it prerolls the file, seeks to a time, and plays from there to
// the end. For each stream that it decodes it prints "video FIRST END" or "audio FIRST END": the stream times, in
// seconds, at which the first buffer after the seek begins and the last one ends. It prints what gst-launch-1.0 prints
// for an error, and ends with 0 when it reached the end without one.

#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Sink {
    const char* kind = nullptr;
    GstSegment segment{};
    bool seeking = true;                      ///< Until the seek's segment comes.
    GstClockTime first = GST_CLOCK_TIME_NONE; ///< Stream times.
    GstClockTime end = GST_CLOCK_TIME_NONE;
};

GstPadProbeReturn onData(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data)
{
    auto& sink = *static_cast<Sink*>(data);
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &sink.segment);
        }
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            sink.seeking = false;
            sink.first = GST_CLOCK_TIME_NONE;
            sink.end = GST_CLOCK_TIME_NONE;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (sink.seeking || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const GstClockTime start = gst_segment_to_stream_time(&sink.segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(start))
        return GST_PAD_PROBE_OK;
    if (!GST_CLOCK_TIME_IS_VALID(sink.first))
        sink.first = start;
    const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
    if (!GST_CLOCK_TIME_IS_VALID(sink.end) || start + duration > sink.end)
        sink.end = start + duration;
    return GST_PAD_PROBE_OK;
}

GstElement* sinkFor(Sink& sink)
{
    GstElement* element = gst_element_factory_make("fakesink", nullptr);
    g_object_set(element, "sync", FALSE, nullptr);
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                      GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      onData, &sink, nullptr);
    gst_object_unref(pad);
    return element;
}

void report(GstMessage* error)
{
    GError* reason = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(error, &reason, &debug);
    std::printf("ERROR: from element %s: %s\nAdditional debug info:\n%s\n", GST_OBJECT_NAME(error->src),
                reason->message, debug != nullptr ? debug : "");
    g_clear_error(&reason);
    g_free(debug);
}

/// Waits for the pipeline's next state change to end, or for an error; false on an error.
bool settled(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    bool ok = true;
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    if (message == nullptr) {
        std::printf("ERROR: no preroll within 20 s\n");
        ok = false;
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        report(message);
        ok = false;
    }
    if (message != nullptr)
        gst_message_unref(message);
    gst_object_unref(bus);
    return ok;
}

void print(const Sink& sink)
{
    if (!GST_CLOCK_TIME_IS_VALID(sink.first))
        return;
    std::printf("%s %.6f %.6f\n", sink.kind, double(sink.first) / GST_SECOND, double(sink.end) / GST_SECOND);
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gst-seek FILE SECONDS\n");
        return 2;
    }
    gchar* uri = gst_filename_to_uri(argv[1], nullptr);
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    Sink video{.kind = "video"};
    Sink audio{.kind = "audio"};
    g_object_set(pipeline, "uri", uri, "video-sink", sinkFor(video), "audio-sink", sinkFor(audio), nullptr);
    g_free(uri);

    int exitCode = 1;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (settled(pipeline)) {
        const auto position = static_cast<gint64>(std::strtod(argv[2], nullptr) * GST_SECOND);
        if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), position)) {
            std::printf("ERROR: the seek was refused\n");
        } else if (settled(pipeline)) {
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
            GstBus* bus = gst_element_get_bus(pipeline);
            GstMessage* message =
                gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (message == nullptr) {
                std::printf("ERROR: no end within 60 s\n");
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                report(message);
            } else {
                exitCode = 0;
            }
            if (message != nullptr)
                gst_message_unref(message);
            gst_object_unref(bus);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    print(video);
    print(audio);
    gst_object_unref(pipeline);
    return exitCode;
}
