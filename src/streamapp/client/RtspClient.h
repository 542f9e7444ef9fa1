#pragma once

#include "infra/Time.h"
#include "netframework/NetHandler.h"
#include "streamapp/client/RtspClientSession.h"
#include "streamsvr/media/CallGate.h"

#include <deque>

namespace Zarvo::StreamApp {

/// Plays one remote stream for an RTSP stream component. It queues the component's wishes, and sends each only when the
/// server has answered the one before.
///
/// Any thread may call it, the frame procedure too. Only `Close` waits for that. It keeps itself alive until then.
class CRtspClient final : public NetFramework::CNetHandler, public std::enable_shared_from_this<CRtspClient> {
public:
    static constexpr int kNoError = -1;
    static constexpr int kAlreadyStopped = 2;

    /// The procedure runs on reactor threads. The end of a session, by failure or not, is one empty frame.
    static std::shared_ptr<CRtspClient> create(const StreamSvr::DataProc& frameProc);
    ~CRtspClient() override;

    /// For the next `start`; see `CRtspClientSession::setReceiveBuffers`.
    void setReceiveBuffers(int udp, int connection);
    /// `transport` is "RtpOverRtsp", "MultiCast", or anything else for UDP. False while a session exists.
    bool start(const std::string& url, std::string_view transport, std::string_view user, std::string_view password);
    /// Drops what is queued. 0 or `kAlreadyStopped`.
    int stop_session();
    void Close() override;

    // These four take effect at once while playing, and otherwise with the next `start` or `resume`.
    void setSpeed(float speed);
    void seekByTime(double seconds);
    void seekByClock(const Infra::CTime& time);
    void setByteRange(int64_t start);

    /// False unless it is playing.
    bool pause();
    /// False unless it is paused.
    bool resume();
    bool forceIFrame();

    float speed() const;
    /// The `RtspClientError` that ended the session, 0 for the end of a recording, or `kNoError`.
    int reportedError() const;

private:
    enum class State { New, Playing, Paused, Stopped };

    struct Command {
        bool pause = false;
        RtspRange range{.kind = RtspRangeKind::None};
        float speed = 1;
    };

    explicit CRtspClient(const StreamSvr::DataProc& frameProc) : m_frameProc(frameProc) {}

    int handle_message(int fromId, int message, int code) override;
    int handle_close(CNetHandler* self) override;
    void deliver(int index, const StreamSvr::CMediaFrame& frame);

    // These need the mutex.
    void onReady(std::unique_lock<std::mutex>& lock);
    void report_error(std::unique_lock<std::mutex>& lock, int code);
    void playFrom(const RtspRange& range);
    void handle_event();
    void endSession();

    const StreamSvr::DataProc m_frameProc;
    StreamSvr::CallGate m_gate;
    std::shared_ptr<CRtspClient> m_self;
    std::atomic<int> m_sessionId = 0; ///< Tells the session's frames and messages from late ones of the one before.

    /// Never held in the frame procedure, nor in a call of the session that may wait.
    mutable std::mutex m_mutex;
    std::shared_ptr<CRtspClientSession> m_session;
    State m_state = State::New;
    Command m_pendingPlay;
    std::deque<Command> m_queue; ///< The first stays until it has been answered.
    bool m_ready = false;        ///< The server has described the stream, and no command awaits its answer.
    int m_reportedError = kNoError;
    int m_udpReceiveBuffer = 0;
    int m_connectionReceiveBuffer = 0;
};

} // namespace Zarvo::StreamApp
