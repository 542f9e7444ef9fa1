#pragma once

// The flat API of the HLS client, which fetches a playlist and hands the bytes of its segments to its owner in
// playing order. Any thread may call it, and so may the callbacks: they run on the client's transfer thread (the
// caller's thread with `sync`) with no lock held, and the transfer waits for them.

#include <cstddef>
#include <cstdint>

namespace Zarvo::HLS {
class CHLSClient;
}
using HlsHandle = Zarvo::HLS::CHLSClient*;

enum HlsNotice : int {
    HLS_DOWNLOAD_FAILD = 0,   ///< A transfer or a seek failed, or a live playlist went stale.
    HLS_DOWNLOAD_BEGIN = 1,   ///< The first playlist was read.
    HLS_DOWNLOAD_END = 2,     ///< Everything was delivered. A recording can still be sought.
    HLS_SEEK_SUCCESS = 3,     ///< Data after this notice comes from the new position.
    HLS_SEEK_FAILD = 4,       ///< No such position; HLS_DOWNLOAD_FAILD follows.
    HLS_DOWNLOAD_ABORT = 5,   ///< Always the last notice, and only after hls_client_stop_download.
    HLS_DOWNLOAD_RESUME = 6,  ///< A resume took effect.
    HLS_DOWNLOAD_TIMEOUT = 7, ///< In place of HLS_DOWNLOAD_FAILD when the transfer ran out of time.
};

enum class HlsMode : int { RecordingViaRelay = 0, RecordingDirect = 1, LiveViaRelay = 2, LiveDirect = 3 };

enum HlsLogLevel : int { HLS_LOG_ERROR = 1, HLS_LOG_WARNING = 2, HLS_LOG_INFO = 3 };

using HlsDataCallback = void (*)(const uint8_t* data, size_t size, intptr_t userValue, void* owner);
using HlsStatusCallback = void (*)(HlsNotice notice, intptr_t userValue, void* owner);
using HlsLogCallback = void (*)(int level, const char* text);

/// Read only during hls_client_create.
struct HlsClientConfig {
    const char* m3uUrl = nullptr;      ///< Required.
    const char* slicePrefix = nullptr; ///< Required: the relay's "host" or "host:port", or a literal prefix if direct.
    float beginTime = 0;               ///< The time, in seconds, at which the playlist's first segment starts.
    float seekTime = 0;                ///< Where delivery of a recording starts, on the same scale.
    int timeout = 0;                   ///< Seconds that one transfer may last, pauses included; 0 for no limit.
    HlsDataCallback dataCallback = nullptr; ///< Required.
    intptr_t userValue = 0;
    HlsStatusCallback statusCallback = nullptr;
    void* owner = nullptr;
    HlsLogCallback logCallback = nullptr; ///< Becomes the log hook of all clients.
    bool sync = false;                    ///< Download in the caller's thread, as a recording, without notices.
    HlsMode mode = HlsMode::RecordingViaRelay;
};

// Every function takes a null handle, and those that return an int give -1 for it.

/// Null when a required field is missing.
HlsHandle hls_client_create(const HlsClientConfig* config);

/// Starts the transfer thread, once. With `sync`, downloads the whole recording. 0 or -1.
int hls_client_download(HlsHandle client);

/// Continues a recording `seconds` after its beginning. -1 when live, paused, stopped or not yet begun.
int hls_client_seek(HlsHandle client, int seconds);

/// -1 unless segments are being fetched.
int hls_client_pause(HlsHandle client);

/// -1 unless paused.
int hls_client_resume(HlsHandle client);

/// Asks the transfer to end, and does not wait for it.
int hls_client_stop_download(HlsHandle client);

/// The playlist's length in whole seconds, or -1. Fetches the playlist, and waits for it, if the length is not known.
int hls_client_get_duration(HlsHandle client);

/// The last failure, with credentials masked. Valid until the next failure or the client's end.
const char* hls_client_get_error(HlsHandle client);

/// Does not stop a transfer thread: destroy a started client in, or after, its HLS_DOWNLOAD_ABORT notice.
void hls_client_destroy(HlsHandle client);
