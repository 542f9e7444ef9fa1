/*
 * Keeps a recording's stream in step with its playback and tells when playback is over. Blocks
 * pass through onData, and the bytes then waiting at the port, or those the library reports, let
 * controlFlow pause or resume the stream. A start or seek clears the end, overrun and finish flags
 * through notifyStreamDataReStart. The end of the data sets the first of them, and playback
 * finishes once the buffer is empty too.
 */
#include "playercomponent/player/StreamPlaybackPlayer.h"

#include "infra/Time.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

int StreamPlaybackPlayer::seek(int /*seconds*/)
{
    if (m_port == Play::kNoPort)
        return kFailed;
    // The answer to an earlier seek may have changed the state since this one was queued.
    setState(PlayerState::Seeked);
    notifyStreamDataReStart();
    resetBuffer();
    PLAY_Pause(m_port, false);
    // Counts the time without playing afresh, so what passed before the seek is not held against
    // the new position.
    releasePlayClock(true);
    const std::lock_guard lock(m_flowLock);
    // Subclasses check isHolding before they resume, so a hold left from the old position would
    // keep back the new stream.
    m_flow.release();
    return kSucceeded;
}

void StreamPlaybackPlayer::notifyStreamDataReStart()
{
    KIT_LOG(Debug, kTag, "notifyStreamDataReStart\n");
    m_dataEnded = false;
    m_overrun = false;
    m_finishReported = false;
}

void StreamPlaybackPlayer::notifyStreamDataEnd()
{
    if (isSeeking())
        return; // The end of what is being left.
    // Set before the count is read, so a report of an empty buffer that comes in between already
    // finds it.
    m_dataEnded = true;
    const bool isEmpty = PLAY_GetBufferedBytes(m_port) == 0;
    PLAY_EndInput(m_port);
    KIT_LOG(Debug, kTag, "notifyStreamDataEnd->onFinished%s,isPlayerBufferEmpty:%d,isAnyDataInput:%d\r\n",
            describe().c_str(), isEmpty, m_dataReceived.load());
    if (isEmpty || !m_dataReceived)
        onFinished();
}

void StreamPlaybackPlayer::onData(ByteView data)
{
    if (m_overrun)
        return;
    StreamPlayer::onData(data);
    const int bufferedBytes = PLAY_GetBufferedBytes(m_port);
    if (sendsThoughAskedToPause(bufferedBytes) && !m_overrun.exchange(true)) {
        KIT_LOG(Error, kTag, "the stream goes on with %d bytes waiting though it was asked to pause, %s\r\n",
                bufferedBytes, describe().c_str());
        reportResult(failureCode());
        return;
    }
    // A recording that yields no picture gives no report, and would pile up in memory.
    if (bufferedBytes >= CFlowControl::kNearlyFull)
        controlFlow(bufferedBytes);
}

void StreamPlaybackPlayer::onPlayerBufferInfo(int bufferedBytes)
{
    // The last data may have come since the library counted.
    if (bufferedBytes == 0 && m_dataEnded && PLAY_GetBufferedBytes(m_port) == 0) {
        KIT_LOG(Debug, kTag, "onPlayerBufferInfo->onFinished\n");
        onFinished();
        return;
    }
    controlFlow(bufferedBytes);
}

void StreamPlaybackPlayer::controlFlow(int bufferedBytes)
{
    std::unique_lock lock(m_flowLock);
    const CFlowControl::Action action = m_flow.onBufferLevel(bufferedBytes, mayHoldBack(), Infra::CTime::elapsedMs());
    // holdBackStream and letStreamGo may take this lock themselves, and it is not recursive.
    lock.unlock();

    if (action == CFlowControl::Action::Pause) {
        KIT_LOG(Debug, kTag, "onBufferNearlyFull call pauseStream.\n");
        holdPlayClock();
        holdBackStream();
    } else if (action == CFlowControl::Action::Resume) {
        KIT_LOG(Debug, kTag, "onBufferNearlyEmpty call resumeStream.\n");
        releasePlayClock();
        letStreamGo();
    }
}

void StreamPlaybackPlayer::onFinished()
{
    // The exchange comes last, so a finish that is ignored during a seek does not use up the one
    // report.
    if (!m_inUse || isSeeking() || m_finishReported.exchange(true))
        return;
    KIT_LOG(Debug, kTag, "listener->onPlayFinished\n");
    notify(&IPlayerListener::onPlayFinished);
}

bool StreamPlaybackPlayer::isSeeking() const
{
    const PlayerState state = getState();
    return state == PlayerState::Opening || state == PlayerState::Seeked;
}

} // namespace Zarvo::QMCommon
