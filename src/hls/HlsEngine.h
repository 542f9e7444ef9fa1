#pragma once

#include "hls/Address.h"
#include "hls/HlsApi.h"
#include "hls/HttpStream.h"
#include "hls/TransferState.h"
#include "http/Curl.h"

#include <atomic>
#include <functional>

namespace Zarvo::HLS {

/// The client behind an HlsHandle; HlsApi.h tells what the operations do. After init(), any thread may call the public
/// ones: they only leave a request in the state, and the transfer thread acts on it.
class CHLSClient {
public:
    /// A server that has sent fewer bytes than this over the stall time is given up.
    static constexpr long kStallBytes = 1024;
    /// What a generous camera writes in a second (128 Mbit/s), and what a segment may hold beyond it: a download or a
    /// segment may bring what its duration holds at that rate, and no more.
    static constexpr double kBytesPerSecond = 16e6;
    static constexpr size_t kSlackBytes = size_t{4} << 20;
    /// How often a transfer that is paused looks whether its server is still there, as one that reads would find.
    static constexpr std::chrono::milliseconds kPausedCheckPeriod{500};
    /// A segment whose connection ends before its body does is fetched again from where it ended, up to so many
    /// fetches in all.
    static constexpr int kSegmentTries = 3;

    /// `refreshDelay` is the least time between two fetches of a live playlist; `stallTime` is how long a transfer
    /// may go without bringing kStallBytes, pauses not counted.
    explicit CHLSClient(std::chrono::milliseconds refreshDelay = std::chrono::milliseconds(200),
                        std::chrono::milliseconds stallTime = std::chrono::seconds(10));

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
        Cut, ///< The connection of a segment ended before its body did.
    };

    /// Bytes that a segment, or a whole delivery, may still bring.
    struct Budget {
        size_t segment = 0;
        size_t delivery = 0;
    };

    /// What libcurl's callbacks work on.
    struct Transfer {
        CHLSClient& client;
        std::string* indexText; ///< Takes a playlist; null when the bytes are a segment's.
        Budget* budget;         ///< A segment's; null for a playlist.
        CURL* curl;
        bool interrupted = false;
        bool stalled = false;
        bool serverGone = false; ///< Found while paused.
        unsigned pausedChecks = 0;
        bool overflowed = false;
        size_t delivered = 0; ///< To the owner.
        /// What a server that answers a resumed fetch of a segment with the whole resource sends before the range.
        size_t resent = 0;
        bool statusSeen = false;
        CTransferState::Clock::time_point windowStart = CTransferState::Clock::now();
        curl_off_t windowBytes = 0; ///< What had arrived at `windowStart`.

        bool proceed();
        bool keepsUp(curl_off_t received);
        bool hasLostServer();
    };

    // HlsEngine.cpp: the owner's requests, and recordings.
    void run();
    void deliverRecording();
    Outcome downloadIndex();
    Outcome downloadSlice();
    Outcome downloadPlan(const SeekPlan& plan);
    void finishDelivery();
    /// `isServerGone`, if given, is asked now and then while paused; true ends the wait as a failure.
    bool waitOutPause(const std::function<bool()>& isServerGone = {});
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
    static size_t budgetFor(float seconds);
    Http::CurlHandle makeCurl() const;
    Outcome fetchPlaylist(CURL* curl, CHttpStream& store);
    Outcome fetchSegment(const HlsSegment& segment, const ByteRange& range = {});
    /// `delivered` takes how much of a segment the owner was given. `resumedAt`: where in its resource a fetch that
    /// resumes a segment begins.
    Outcome do_download(CURL* curl, const std::string& url, const ByteRange& range, std::string* indexText,
                        Budget* budget = nullptr, size_t* delivered = nullptr, size_t resumedAt = 0);
    static size_t wirteDate(char* data, size_t size, size_t count, void* transfer);
    static int progressCallback(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    // Constant after init().
    std::chrono::milliseconds m_refreshDelay;
    std::chrono::milliseconds m_stallTime;
    HlsClientConfig m_config; ///< Without its texts, which stay the caller's.
    std::string m_m3u;
    std::string m_urlPrefix;

    // The transfer thread's own.
    Http::CurlHandle m_curl;
    CHttpStream m_httpStream;
    size_t m_deliveryLeft = 0;                   ///< What the present delivery of a recording may still bring.
    std::optional<HlsSegment> m_liveInitSection; ///< The initialisation section that a live stream was given last.

    CTransferState m_state;
    std::atomic<bool> m_started = false;
    std::atomic<float> m_duration = 0;

    mutable std::mutex m_errorLock;
    std::string m_errorText;
};

} // namespace Zarvo::HLS
