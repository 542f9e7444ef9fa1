#include "playercomponent/player/RTSPPBPlayer.h"

#include "infra/Time.h"
#include "mediabase/Zvav.h"
#include "playercomponent/decrypt/AesKey.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/task/PlayerTasks.h"

namespace Zarvo::QMCommon {

using namespace StreamApp;

namespace {

/// What a seek that could not be made is told as, beside the source of a seek, as for a cloud recording.
constexpr int kSeekRefused = 4;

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
    // A device stores what it records encrypted under its own key, beneath the stream's, as the cloud does.
    if (const auto& camera = static_cast<const CRTSPCamera&>(getCamera()); camera.address.isEncrypt) {
        const std::string key = deriveAesKey(camera.address.psk);
        PLAY_SetDecryptKey(m_port, key.data(), static_cast<int>(key.size()));
    }
    {
        // Nothing answers what the last stream was asked.
        const std::lock_guard lock(m_flowLock);
        m_flowPausesUnanswered = m_flowResumesUnanswered = 0;
    }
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
    return requestPause(false);
}

int RTSPPBPlayer::resumeStream()
{
    return requestResume(false);
}

int RTSPPBPlayer::requestPause(bool byFlowControl)
{
    std::unique_lock lock(m_flowLock);
    if (m_lastRequest != Request::Pause) {
        m_lastRequest = Request::Pause;
        m_pauseSentMs = Infra::CTime::elapsedMs();
        if (byFlowControl)
            ++m_flowPausesUnanswered;
        KIT_LOG(Debug, kTag, byFlowControl ? "pauseStream by Component\r\n" : "pauseStream by App\r\n");
        return m_client.pauseStream();
    }
    lock.unlock();
    KIT_LOG(Debug, kTag, "pauseStream virtual\r\n");
    if (!byFlowControl)
        reportResult(streamClientPaused);
    return kSucceeded;
}

int RTSPPBPlayer::requestResume(bool byFlowControl)
{
    std::unique_lock lock(m_flowLock);
    const bool isResumed = m_lastRequest == Request::Resume;
    // The flow control may have paused again since it decided to resume.
    if (!isResumed && !m_flow.isHolding()) {
        m_lastRequest = Request::Resume;
        if (byFlowControl)
            ++m_flowResumesUnanswered;
        KIT_LOG(Debug, kTag, byFlowControl ? "resumeStream by Component\r\n" : "resumeStream by App\r\n");
        return m_client.resumeStream();
    }
    lock.unlock();
    KIT_LOG(Debug, kTag, isResumed ? "resumeStream virtual111\r\n" : "resumeStream virtual\r\n");
    if (!byFlowControl)
        reportResult(streamClientPlaying);
    return kSucceeded;
}

/// A pause that the server refused lets the stream go on; one that it took, or left unanswered, stops it at once.
bool RTSPPBPlayer::sendsThoughAskedToPause(int bufferedBytes)
{
    const std::lock_guard lock(m_flowLock);
    return m_lastRequest == Request::Pause &&
           (bufferedBytes >= CFlowControl::kOverfull ||
            Infra::CTime::elapsedMs() - m_pauseSentMs >= CFlowControl::kMostMsSendingAfterPause);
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
    if (code == streamClientPauseRefused || code == streamClientPlayRefused)
        return onRefusal(code);
    if (code == streamClientPlaying)
        finishSeek();
    if (!isAnswerToFlowControl(code))
        reportResult(code);
}

bool RTSPPBPlayer::isAnswerToFlowControl(int code)
{
    const std::lock_guard lock(m_flowLock);
    if (code == streamClientPlaying && m_flowResumesUnanswered > 0) {
        KIT_LOG(Debug, kTag, "Resume ready filter.\r\n");
        --m_flowResumesUnanswered;
        return true;
    }
    if (code == streamClientPaused && m_flowPausesUnanswered > 0) {
        KIT_LOG(Debug, kTag, "Pause ready filter\r\n");
        --m_flowPausesUnanswered;
        return true;
    }
    return false;
}

/// The server goes on as it was before the request.
void RTSPPBPlayer::onRefusal(int code)
{
    const bool isPause = code == streamClientPauseRefused;
    if (!isPause && getState() == PlayerState::Seeked) {
        KIT_LOG(Warn, kTag, "the seek was refused\r\n");
        {
            const std::lock_guard lock(m_flowLock);
            // Whether the stream was held before the seek is not known, so the next request is sent either way.
            m_lastRequest = Request::Nothing;
        }
        finishSeek();
        reportResult(kSeekRefused, static_cast<int>(TaskType::Seek));
        return;
    }
    {
        const std::lock_guard lock(m_flowLock);
        m_lastRequest = isPause ? Request::Resume : Request::Pause;
        int& unanswered = isPause ? m_flowPausesUnanswered : m_flowResumesUnanswered;
        if (unanswered > 0) {
            --unanswered;
            return;
        }
    }
    // The picture holds after a pause whether or not the stream does, and a refused resume leaves the stream held.
    reportResult(streamClientPaused);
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
