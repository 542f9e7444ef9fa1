#pragma once

#include "playercomponent/player/FlowControl.h"
#include "playercomponent/player/StreamPlayer.h"

namespace Zarvo::QMCommon {

/// Plays a recording, which may arrive faster than it is played: holds the stream back, and tells when the last picture
/// has been shown. Threads: as for Player.
class StreamPlaybackPlayer : public StreamPlayer {
public:
    using StreamPlayer::StreamPlayer;

    PlayerType getPlayerType() const override { return PlayerType::Playback; }
    /// Makes ready for the new position's data, which ends a pause. The subclass moves the stream.
    int seek(int seconds) override;

protected:
    void notifyStreamDataReStart();
    void notifyStreamDataEnd();
    bool hasDataEnded() const { return m_dataEnded; }
    /// Whether the flow control may pause the stream now.
    virtual bool mayHoldBack() const { return getState() == PlayerState::Playing; }
    /// The flow control's own pause and resume of the stream.
    virtual void holdBackStream() { pauseStream(); }
    virtual void letStreamGo() { resumeStream(); }
    /// Whether the stream goes on sending, with this much waiting, although it was asked to pause. A transfer of the
    /// kit's own stops reading.
    virtual bool sendsThoughAskedToPause(int /*bufferedBytes*/) { return false; }

    std::mutex m_flowLock;
    CFlowControl m_flow;

private:
    void onData(ByteView data) override;
    void onPlayerBufferInfo(int bufferedBytes) override;
    void controlFlow(int bufferedBytes);
    void onFinished();
    bool isSeeking() const;

    std::atomic<bool> m_dataEnded = false;
    std::atomic<bool> m_overrun = false; ///< Until the next start or seek, what the stream sends is dropped.
};

} // namespace Zarvo::QMCommon
