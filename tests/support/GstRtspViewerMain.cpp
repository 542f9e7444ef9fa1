// GStreamer's RTSP client as an application that pauses before it closes: it plays a pipeline that begins with an
// rtspsrc named "src" until the end of its stream, then pauses and waits for the server's answer, then tears down.
// gst-launch-1.0 goes straight to NULL, and its own TEARDOWN then cuts the PAUSE that it is still writing, with an
// error of its own whatever the server does. It prints what gst-launch-1.0 prints for an error or a warning, and
// "Got EOS" and "Paused" as each is reached; it ends with 0 when the session ended without either.

#include <gst/gst.h>

#include <cstdio>
#include <cstring>

namespace {

struct Viewer {
    GstElement* pipeline = nullptr;
    GMainLoop* loop = nullptr;
    int exitCode = 1;
    bool ended = false;                   ///< The stream's end came.
    GstMessage* delayedLinking = nullptr; ///< Its warning, shown only if the end never came.
};

void report(const char* kind, GstMessage* message, void (*parse)(GstMessage*, GError**, gchar**))
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    parse(message, &error, &debug);
    std::printf("%s: from element %s: %s\nAdditional debug info:\n%s\n", kind, GST_OBJECT_NAME(message->src),
                error->message, debug != nullptr ? debug : "");
    g_clear_error(&error);
    g_free(debug);
}

/// gst_parse_launch warns that it could not link "src ! ..." when rtspsrc says that it has no more pads while the link
/// that another streaming thread makes at that moment is still under way, the race that onLog tells of. A link that
/// really failed leaves the stream without its end.
bool isDelayedLinking(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_WARNING)
        return false;
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(message, &error, &debug);
    const bool delayed = error != nullptr && std::strstr(error->message, "Delayed linking failed") != nullptr;
    g_clear_error(&error);
    g_free(debug);
    return delayed;
}

gboolean onMessage(GstBus* /*bus*/, GstMessage* message, gpointer data)
{
    auto& viewer = *static_cast<Viewer*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        report("ERROR", message, gst_message_parse_error);
        viewer.exitCode = 1;
        g_main_loop_quit(viewer.loop);
        break;
    case GST_MESSAGE_WARNING:
        if (isDelayedLinking(message)) {
            if (viewer.delayedLinking == nullptr)
                viewer.delayedLinking = gst_message_ref(message);
            break;
        }
        report("WARNING", message, gst_message_parse_warning);
        break;
    case GST_MESSAGE_EOS:
        viewer.ended = true;
        std::printf("Got EOS from element \"%s\".\n", GST_OBJECT_NAME(message->src));
        gst_element_set_state(viewer.pipeline, GST_STATE_PAUSED);
        break;
    case GST_MESSAGE_PROGRESS: {
        GstProgressType type{};
        gchar* code = nullptr;
        gchar* text = nullptr;
        gst_message_parse_progress(message, &type, &code, &text);
        const bool pause = text != nullptr && std::strstr(text, "PAUSE") != nullptr;
        if (pause && type == GST_PROGRESS_TYPE_COMPLETE) {
            std::printf("Paused\n");
            viewer.exitCode = 0;
            g_main_loop_quit(viewer.loop);
        } else if (pause && (type == GST_PROGRESS_TYPE_ERROR || type == GST_PROGRESS_TYPE_CANCELED)) {
            std::printf("ERROR: %s did not end\n", text);
            g_main_loop_quit(viewer.loop);
        }
        g_free(code);
        g_free(text);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

/// gst_parse_launch links "src ! ..." once rtspsrc adds its pads, and when two of them come at the same moment from
/// two streaming threads, both let go of the same signal handlers: GLib then warns that they are gone already. That is
/// the pipeline builder's own race, not anything of the session, so that one line is left out and all others shown.
GLogWriterOutput onLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    for (gsize field = 0; field < count; ++field) {
        if (std::strcmp(fields[field].key, "MESSAGE") == 0 && fields[field].length < 0 &&
            std::strstr(static_cast<const char*>(fields[field].value), "has no handler with id") != nullptr)
            return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, data);
}

gboolean onTimeout(gpointer data)
{
    std::printf("ERROR: no end of the stream, or no answer to its PAUSE, within 20 s\n");
    g_main_loop_quit(static_cast<Viewer*>(data)->loop);
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    g_log_set_writer_func(onLog, nullptr, nullptr);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gst-rtsp-viewer PIPELINE\n");
        return 2;
    }
    GError* error = nullptr;
    Viewer viewer;
    viewer.pipeline = gst_parse_launch(argv[1], &error);
    if (viewer.pipeline == nullptr || error != nullptr) {
        std::fprintf(stderr, "bad pipeline: %s\n", error != nullptr ? error->message : "");
        return 2;
    }
    viewer.loop = g_main_loop_new(nullptr, FALSE);
    GstBus* bus = gst_element_get_bus(viewer.pipeline);
    gst_bus_add_watch(bus, onMessage, &viewer);
    g_timeout_add_seconds(20, onTimeout, &viewer);
    gst_element_set_state(viewer.pipeline, GST_STATE_PLAYING);
    g_main_loop_run(viewer.loop);

    gst_element_set_state(viewer.pipeline, GST_STATE_NULL);
    // The TEARDOWN's own errors come on the bus after the loop has stopped.
    while (GstMessage* message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
        if (!isDelayedLinking(message))
            viewer.exitCode = 1;
        onMessage(bus, message, &viewer);
        gst_message_unref(message);
    }
    if (viewer.delayedLinking != nullptr) {
        if (!viewer.ended) {
            report("WARNING", viewer.delayedLinking, gst_message_parse_warning);
            viewer.exitCode = 1;
        }
        gst_message_unref(viewer.delayedLinking);
    }
    gst_object_unref(bus);
    gst_object_unref(viewer.pipeline);
    g_main_loop_unref(viewer.loop);
    return viewer.exitCode;
}
