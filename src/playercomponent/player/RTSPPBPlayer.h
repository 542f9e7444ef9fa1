#pragma once

#include "playercomponent/obtainer/RTSPClient.h"
#include "playercomponent/player/StreamPlaybackPlayer.h"

#include <chrono>
#include <deque>

namespace Zarvo::QMCommon {

/// Plays a device's recording over RTSP. The application hears of its own pauses and resumes, whether or not they need
/// a request, and of none of the flow control's. Threads: as for Player.
class RTSPPBPlayer : public StreamPlaybackPlayer {
public:
    explicit RTSPPBPlayer(std::unique_ptr<CRTSPCamera> camera) : StreamPlaybackPlayer(std::move(camera)) {}

    int seek(int seconds) override;
    int pauseStream() override;
    int resumeStream() override;

private:
    using Clock = std::chrono::steady_clock;

    /// What the server was asked last.
    enum class Request { Nothing, Pause, Resume };

    struct EarlyFrame {
        Clock::time_point arrival;
        Bytes data;
    };

    int getStream() override;
    void holdBackStream() override { requestPause(true); }
    void letStreamGo() override { requestResume(true); }
    bool sendsThoughAskedToPause(int bufferedBytes) override;
    int requestPause(bool byFlowControl);
    int requestResume(bool byFlowControl);
    int closeStream() override { return m_client.closeStream(); }
    int failureCode() const override { return StreamApp::streamClientFailed; }
    bool mustPlaySomething() const override { return true; }
    void inputData(ByteView data) override;
    void onMessage(int code) override;

    bool isAnswerToFlowControl(int code);
    void onRefusal(int code);
    void finishSeek();
    void dropOldFrames();

    RTSPClient m_client{StreamApp::streamClientPlayback};
    Request m_lastRequest = Request::Nothing; ///< Under the flow lock.
    uint64_t m_pauseSentMs = 0;               ///< Under the flow lock.
    /// The server answers in turn, but data overtake its answers: the flow control may have paused again before its
    /// resume was answered, or resumed before its pause was. So its answers are counted, not inferred from its state.
    /// Under the flow lock.
    int m_flowPausesUnanswered = 0;
    int m_flowResumesUnanswered = 0;

    /// The first frames of a new position can overtake the notice that it was reached, so the latest are kept.
    std::mutex m_inputLock;
    std::deque<EarlyFrame> m_earlyFrames;
};

} // namespace Zarvo::QMCommon
