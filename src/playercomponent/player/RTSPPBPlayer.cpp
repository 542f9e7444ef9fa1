#include "playercomponent/player/RTSPPBPlayer.h"

#include "mediabase/Zvav.h"
#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

using namespace StreamApp;

namespace {

/// How far frames may be ahead of the notice that precedes them on the connection.
constexpr std::chrono::milliseconds kNoticeLag(100);

bool isKeyPicture(ByteView frame)
{
    const auto header = MediaBase::parseZVAVHeader(frame);
    return header && header->isKeyPicture();
}

} // namespace

int RTSPPBPlayer::getStream()
{
    notifyStreamDataReStart();
    return m_client.getStream(static_cast<const CRTSPCamera&>(getCamera()), asListener());
}

int RTSPPBPlayer::seek(int seconds)
{
    {
        const std::lock_guard lock(m_inputLock);
        m_earlyFrames.clear();
        if (StreamPlaybackPlayer::seek(seconds) != kSucceeded)
            return kFailed;
    }
    m_playBegan = false;
    const std::lock_guard lock(m_flowLock);
    m_lastRequest = Request::Resume;
    return m_client.seekStream(seconds);
}

int RTSPPBPlayer::pauseStream()
{
    std::unique_lock lock(m_flowLock);
    if (m_lastRequest != Request::Pause) {
        m_lastRequest = Request::Pause;
        KIT_LOG(Debug, kTag, m_flow.isHolding() ? "pauseStream by Component\r\n" : "pauseStream by App\r\n");
        return m_client.pauseStream();
    }
    lock.unlock();
    KIT_LOG(Debug, kTag, "pauseStream virtual\r\n");
    reportResult(streamClientPaused);
    return kSucceeded;
}

int RTSPPBPlayer::resumeStream()
{
    std::unique_lock lock(m_flowLock);
    const bool isResumed = m_lastRequest == Request::Resume;
    if (!isResumed && !m_flow.isHolding()) {
        m_lastRequest = Request::Resume;
        KIT_LOG(Debug, kTag, m_flow.isResumePending() ? "resumeStream by Component\r\n" : "resumeStream by App\r\n");
        return m_client.resumeStream();
    }
    lock.unlock();
    KIT_LOG(Debug, kTag, isResumed ? "resumeStream virtual111\r\n" : "resumeStream virtual\r\n");
    reportResult(streamClientPlaying);
    return kSucceeded;
}

void RTSPPBPlayer::inputData(ByteView data)
{
    const std::lock_guard lock(m_inputLock);
    if (getState() != PlayerState::Seeked) {
        StreamPlayer::inputData(data);
        return;
    }
    dropOldFrames();
    m_earlyFrames.push_back({Clock::now(), copyOf(data)});
}

void RTSPPBPlayer::onMessage(int code)
{
    if (code == streamClientFinished) {
        KIT_LOG(Debug, kTag, "receive file over\r\n");
        notifyStreamDataEnd();
        return;
    }
    if (code == streamClientFailed && hasDataEnded())
        return;
    if (code == streamClientPlaying)
        finishSeek();
    if (!isAnswerToFlowControl(code))
        reportResult(code);
}

bool RTSPPBPlayer::isAnswerToFlowControl(int code)
{
    const std::lock_guard lock(m_flowLock);
    if (code == streamClientPlaying && m_flow.isResumePending()) {
        KIT_LOG(Debug, kTag, "Resume ready filter.\r\n");
        m_flow.release();
        return true;
    }
    if (code == streamClientPaused && m_flow.isHolding()) {
        KIT_LOG(Debug, kTag, "Pause ready filter\r\n");
        return true;
    }
    return false;
}

void RTSPPBPlayer::finishSeek()
{
    const std::lock_guard lock(m_inputLock);
    if (changeState(PlayerState::Seeked, PlayerState::Playing)) {
        dropOldFrames();
        bool hasKeyPicture = false;
        for (const EarlyFrame& frame : m_earlyFrames) {
            hasKeyPicture = hasKeyPicture || isKeyPicture(frame.data);
            if (hasKeyPicture)
                StreamPlayer::inputData(frame.data);
        }
    }
    m_earlyFrames.clear();
}

void RTSPPBPlayer::dropOldFrames()
{
    const Clock::time_point oldest = Clock::now() - kNoticeLag;
    while (!m_earlyFrames.empty() && m_earlyFrames.front().arrival < oldest)
        m_earlyFrames.pop_front();
}

} // namespace Zarvo::QMCommon
