// GStreamer's RTSP server on a free loopback port, with one stream at /stream. It prints its port, and then a line for
// each PLAY, PAUSE and TEARDOWN.

#include <CLI/CLI.hpp>
#include <gst/rtsp-server/rtsp-server.h>

// The ONVIF headers do not state their linkage.
extern "C" {
#include <gst/rtsp-server/rtsp-onvif-server.h>
}

namespace {

// What the command line sets. An empty backChannel means a plain server instead of an ONVIF one,
// and an empty authentication lets every client in without a login.
struct Options {
    std::string launch;
    std::string backChannel;
    std::string authentication;
    std::string user = "viewer";
    std::string password;
    bool shared = false;
};

void onRequest(GstRTSPClient* /*client*/, GstRTSPContext* context, gpointer /*user*/)
{
    // These lines are what GstRtspPeer::waitForRequest looks for in the output, so their text must
    // stay the plain method name.
    std::printf("%s\n", gst_rtsp_method_as_text(context->method));
}

/// A shared pipeline plays on from where it is, as a live source does: a PLAY from a position would rewind it for every
/// viewer, and many viewers joining at once would keep it from running at all.
GstRTSPStatusCode playFromNow(GstRTSPClient* /*client*/, GstRTSPContext* context, gpointer /*user*/)
{
    // The -1 removes every Range header, which leaves the server no position to seek to. This has
    // to happen in the "pre-play-request" signal, before the PLAY is acted on; the OK lets the
    // request go on.
    gst_rtsp_message_remove_header(context->request, GST_RTSP_HDR_RANGE, -1);
    return GST_RTSP_STS_OK;
}

// Clients emit the request signals themselves, so each new one is connected here. The `shared`
// pointer is only a flag: null means that every client has its own pipeline and its Range is
// honoured.
void onClient(GstRTSPServer* /*server*/, GstRTSPClient* client, gpointer shared)
{
    for (const char* signal : {"play-request", "pause-request", "teardown-request"})
        g_signal_connect(client, signal, G_CALLBACK(onRequest), nullptr);
    if (shared != nullptr)
        g_signal_connect(client, "pre-play-request", G_CALLBACK(playFromNow), nullptr);
}

void demandLogin(GstRTSPServer* server, GstRTSPMediaFactory* factory, const Options& options)
{
    // Access works through a role: the factory grants the role "viewer" the right to see and to
    // build the stream, and the login's token carries that role. The role's name is fixed and must
    // match in both places, while the user's name may differ: "--user bob" still gets the role
    // "viewer".
    gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
    GstRTSPAuth* auth = gst_rtsp_auth_new();
    const char* user = options.user.c_str();
    if (options.authentication == "digest") {
        // Basic is what the server offers by default, so digest has to be chosen explicitly.
        // Digest needs the password itself to compute its hashes, whereas basic compares one
        // ready-made string of user and password.
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        gst_rtsp_auth_add_digest(auth, user, options.password.c_str(), token);
    } else {
        gst_rtsp_auth_add_basic(auth, gst_rtsp_auth_make_basic(user, options.password.c_str()), token);
    }
    gst_rtsp_server_set_auth(server, auth);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Serves one GStreamer pipeline over RTSP.");
    app.add_option("PIPELINE", options.launch, "With payloaders named pay0, pay1, ...")->required();
    app.add_option("--backchannel", options.backChannel, "An ONVIF back channel's pipeline, from depay_backchannel on");
    app.add_option("--auth", options.authentication)->check(CLI::IsMember({"basic", "digest"}));
    app.add_option("--user", options.user);
    app.add_option("--password", options.password);
    app.add_flag("--shared", options.shared, "One pipeline for all clients");
    CLI11_PARSE(app, argc, argv);

    // CLI11 has already handled the arguments, so GStreamer gets none.
    gst_init(nullptr, nullptr);
    // Into a pipe, stdout would be held back until its buffer is full, and the waiting parent
    // would not see the port. Line buffering passes on each line as it ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool onvif = !options.backChannel.empty();
    GstRTSPServer* server = onvif ? gst_rtsp_onvif_server_new() : gst_rtsp_server_new();
    GstRTSPMediaFactory* factory = onvif ? gst_rtsp_onvif_media_factory_new() : gst_rtsp_media_factory_new();
    // The parentheses make the whole description one bin, in which the factory looks for pay0,
    // pay1 and so on.
    gst_rtsp_media_factory_set_launch(factory, ("( " + options.launch + " )").c_str());
    gst_rtsp_media_factory_set_shared(factory, options.shared);
    if (onvif) {
        gst_rtsp_onvif_media_factory_set_backchannel_launch(GST_RTSP_ONVIF_MEDIA_FACTORY(factory),
                                                            ("( " + options.backChannel + " )").c_str());
        // The factory must also build ONVIF media, the type that knows of a back channel.
        gst_rtsp_media_factory_set_media_gtype(factory, GST_TYPE_RTSP_ONVIF_MEDIA);
    }
    if (!options.authentication.empty())
        demandLogin(server, factory, options);

    // The mount points take over the factory, so it is fully set up before this call.
    gst_rtsp_mount_points_add_factory(gst_rtsp_server_get_mount_points(server), "/stream", factory);
    gst_rtsp_server_set_address(server, "127.0.0.1");
    // Port 0 lets the system choose a free one, so servers of tests that run side by side do not
    // collide. The number is known only once the server is attached.
    gst_rtsp_server_set_service(server, "0");
    gst_rtsp_server_set_backlog(server, 64);
    // No limit on threads, so that one client that blocks does not hold up the others.
    gst_rtsp_thread_pool_set_max_threads(gst_rtsp_server_get_thread_pool(server), -1);
    g_signal_connect(server, "client-connected", G_CALLBACK(onClient), options.shared ? &options : nullptr);
    // Zero means that the server could not listen. The program then ends without its port line,
    // and GstRtspPeer's constructor throws.
    if (gst_rtsp_server_attach(server, nullptr) == 0)
        return 1;
    std::printf("%d is the port\n", gst_rtsp_server_get_bound_port(server));
    // Nothing quits this loop: the server runs until it is ended from outside, and so `options`,
    // which the client signal points to, lives as long as it is needed.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
