#pragma once

#include "hls/Address.h"
#include "hls/HlsApi.h"
#include "hls/HttpStream.h"
#include "hls/TransferState.h"
#include "http/Curl.h"

#include <atomic>

namespace Zarvo::HLS {

/// The client behind an HlsHandle; HlsApi.h tells what the operations do. After init(), any thread may call the public
/// ones: they only leave a request in the state, and the transfer thread acts on it.
class CHLSClient {
public:
    /// `refreshDelay` is the least time between two fetches of a live playlist.
    explicit CHLSClient(std::chrono::milliseconds refreshDelay = std::chrono::milliseconds(200));

    bool init(const HlsClientConfig& config);
    bool download();
    bool seek(float seconds);
    bool pause();
    bool resume();
    void abort();
    std::optional<int> duration();
    const char* errorText() const;

private:
    enum class Outcome {
        Done,
        Interrupted, ///< By a seek or an abort.
        Refused,     ///< The playlist is not new.
        Failed,
        TimedOut,
    };

    /// What libcurl's callbacks work on.
    struct Transfer {
        CHLSClient& client;
        std::string* indexText; ///< Takes a playlist; null when the bytes are a segment's.
        bool interrupted = false;

        bool proceed();
    };

    // HlsEngine.cpp: the owner's requests, and recordings.
    void run();
    void deliverRecording();
    Outcome downloadIndex();
    Outcome downloadSlice();
    Outcome downloadPlan(const SeekPlan& plan);
    void finishDelivery();
    bool waitOutPause();
    bool isLive() const;
    void notify(HlsNotice notice) const;
    void notifyFailure(Outcome outcome) const;
    void setErrorText(std::string text);
    std::string copyOfErrorText() const;

    // HlsEngineLive.cpp
    void live_start();
    Outcome live_downloadSlice();
    void waitForRefresh(CTransferState::Clock::time_point deadline);

    // HlsEngineTransfer.cpp
    Http::CurlHandle makeCurl() const;
    Outcome fetchPlaylist(CURL* curl, CHttpStream& store);
    Outcome fetchSegment(const HlsSegment& segment, const ByteRange& range = {});
    Outcome do_download(CURL* curl, const std::string& url, const ByteRange& range, std::string* indexText);
    static size_t wirteDate(char* data, size_t size, size_t count, void* transfer);
    static int progressCallback(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    // Constant after init().
    std::chrono::milliseconds m_refreshDelay;
    HlsClientConfig m_config; ///< Without its texts, which stay the caller's.
    std::string m_m3u;
    std::string m_urlPrefix;

    // The transfer thread's own.
    Http::CurlHandle m_curl;
    CHttpStream m_httpStream;

    CTransferState m_state;
    std::atomic<bool> m_started = false;
    std::atomic<float> m_duration = 0;

    mutable std::mutex m_errorLock;
    std::string m_errorText;
};

} // namespace Zarvo::HLS
