// The flat API of the RTSP client. The process must have called `NetFramework::StartThreadPool` and
// `InitStreamAppComponentLibrary`.
//
//     create, set_..., start, (Ready), setup_media..., play, (Playing), pause | play | send_data ..., stop, destroy
//
// Results are 0 or -1; what the server says comes later, through the state callback. Any thread may call, and so may
// both callbacks. They run on reactor threads with no lock of the handle held, and may overlap with each other.
#pragma once

#include "streamapp/client/StreamClientEncryptInfo.h"

namespace Zarvo::StreamApp {

/// The codes that the state callback gets. Nothing follows Failed or Unavailable.
enum StreamClientState : int {
    streamClientFailed = 1,       ///< Also when the server ends the stream with an RTCP BYE.
    streamClientReady = 2,        ///< The media are known: set them up and play. Comes again after a redirected SETUP.
    streamClientAuthRefused = 3,  ///< The credentials were refused; a further try may still succeed.
    streamClientPlaying = 4,      ///< PLAY was answered. The first frames may be ahead of it.
    streamClientFinished = 5,     ///< The server's notice "File Over".
    streamClientPaused = 6,       ///< PAUSE was answered.
    streamClientPauseRefused = 7, ///< The server refused a PAUSE, and goes on sending.
    streamClientPlayRefused = 8,  ///< The server refused a resume or a seek, and goes on as before it.
    streamClientUnavailable = 99, ///< The server answered 503.
    streamClientUserCode = 100,   ///< Plus the server's own code, which is at most 999.
};

enum StreamClientTransport : int32_t {
    streamClientTcp = 0,            ///< On the RTSP connection, in the framing that the description offers.
    streamClientUdp = 1,            ///< RTP over UDP.
    streamClientTcpStandardRtp = 3, ///< On the RTSP connection, always as standard RTP.
    streamClientTcpZvavOverRtp = 4, ///< On the RTSP connection, whole ZVAV frames in RTP. Only the devices speak it.
};

/// Only Talk makes a difference: it asks for the audio back channel.
enum StreamClientMode : int32_t { streamClientLive = 0, streamClientPlayback = 1, streamClientTalk = 2 };

enum StreamClientMediaKind : int {
    streamClientVideo = 0,
    streamClientAudio = 1,
    streamClientApplication = 2,
    streamClientOtherMedia = 3,
};

enum StreamClientDirection : int {
    streamClientSendRecv = 0,
    streamClientRecvOnly = 1,
    streamClientSendOnly = 2,
    streamClientNoDirection = 3,
};

struct StreamClientCallbacks {
    /// One ZVAV frame, valid during the call. The result is not used.
    int (*onData)(const char* data, int length, void* user) = nullptr;
    /// A StreamClientState.
    void (*onState)(int code, void* user) = nullptr;
    int32_t mode = streamClientLive;
};

struct StreamClientPlayInfo {
    uint8_t useScale = 0; ///< Set: the rate goes out as "Scale", not as "Speed".
    float start = 0;      ///< Seconds. Negative: from where the stream stands.
    float end = 0;        ///< Seconds. 0 or less: open.
    float speed = 1;      ///< 0: as fast as possible.
};

struct StreamClientStartInfo {
    char url[1024] = {}; ///< NUL-terminated; it may hold "user:password@".
    int32_t transport = streamClientTcp;
    int32_t socket = 0;          ///< Above 0: a connected TCP socket, which the client takes over.
    StreamClientPlayInfo play{}; ///< Kept for the caller; only `stream_client_play` plays.
};

/// Why a session failed.
struct StreamClientFailure {
    int error = 0;  ///< An RtspClientError; 0 until Failed or Unavailable has come.
    int status = 0; ///< The status of the server's last reply; 0 when none came.
};

struct StreamClient;
using StreamClientHandle = StreamClient*;

StreamClientHandle stream_client_create(const StreamClientCallbacks* callbacks, void* user);

// These take effect at start.
int stream_client_set_user_agent(StreamClientHandle handle, const char* text);
int stream_client_set_connect_type(StreamClientHandle handle, const char* text);
/// `record` is a StreamClientEncryptInfo. With any other length the session runs without encryption.
int stream_client_set_encrypt_info(StreamClientHandle handle, const void* record, int length);

/// Blocks only while a host name is resolved. The callbacks may come before it returns.
int stream_client_start(StreamClientHandle handle, const StreamClientStartInfo* info);

/// -1 without a session.
int stream_client_get_media_count(StreamClientHandle handle);
/// `out` receives a StreamClientMediaKind and a StreamClientDirection.
int stream_client_get_media_info(StreamClientHandle handle, int index, int out[2]);
int stream_client_setup_media(StreamClientHandle handle, int index);

/// Plays, resumes or seeks. Sets every medium up if none has been.
int stream_client_play(StreamClientHandle handle, const StreamClientPlayInfo* play);
/// Does nothing when the stream is paused already. Fails the session when no medium has been set up.
void stream_client_pause(StreamClientHandle handle);
/// One ZVAV audio frame for the back channel, dropped unless Playing has been reported. Waits while the socket is full.
void stream_client_send_data(StreamClientHandle handle, const void* data, int length);

/// Fills `out` from the start of the last session on. -1 for a bad handle.
int stream_client_get_failure(StreamClientHandle handle, StreamClientFailure* out);
/// Sends TEARDOWN, and no callback begins afterwards. Waits for those that are running, so hold no lock that they take.
/// From inside one of this handle's callbacks it waits for neither.
int stream_client_stop(StreamClientHandle handle);
/// Frees the handle alone: stop it first.
void stream_client_destroy(StreamClientHandle handle);

} // namespace Zarvo::StreamApp
