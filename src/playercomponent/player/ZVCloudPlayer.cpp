/*
 * Plays a cloud recording that an HLS transfer delivers. getStream sets the key and starts the
 * transfer, whose blocks then run through the base class's buffer control. Its notices arrive in
 * onMessage, which updates the player and passes the outcome on, marked as that of a play or of a
 * seek. A pause or resume reaches the transfer only while data are still to come.
 */
#include "playercomponent/player/ZVCloudPlayer.h"

#include "playercomponent/decrypt/AesKey.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/task/PlayerTasks.h"

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kCloudTag = "ZVCloudPlayer";

/// Lets a transfer that has just started read its playlist, and a burst of seeks shrink to the last.
constexpr std::chrono::milliseconds kSeekDelay(1000);

} // namespace

void CZVCloudPlayer::detachWindow()
{
    // Comes before the wake-up, since the wait in seek looks at m_inUse again when it is notified.
    Player::detachWindow();
    m_detached.notify_all();
}

int CZVCloudPlayer::getStream()
{
    if (const std::optional<std::string> key = aesKey(); key && !key->empty())
        PLAY_SetDecryptKey(m_port, key->data(), static_cast<int>(key->size()));
    m_client.init(camera(), asListener());
    return m_client.startDownByTime(0, 0);
}

int CZVCloudPlayer::seek(int seconds)
{
    {
        std::unique_lock lock(m_portLock);
        // Gives up m_portLock while it waits, and returns early once the player is no longer in
        // use.
        m_detached.wait_for(lock, kSeekDelay, [this] { return !m_inUse; });
    }
    // The transfer is asked only if there is a port. Success here means that the request was
    // accepted; HLS_SEEK_SUCCESS completes the seek.
    if (StreamPlaybackPlayer::seek(seconds) == kSucceeded && m_client.seekStream(seconds) == kSucceeded)
        return kSucceeded;
    sendResult(HLS_SEEK_FAILD);
    return kFailed;
}

int CZVCloudPlayer::pauseStream()
{
    // A finished transfer has nothing left to pause, so the request counts as done.
    return hasDataEnded() ? kSucceeded : m_client.pauseStream();
}

int CZVCloudPlayer::resumeStream()
{
    if (hasDataEnded()) {
        KIT_LOG(Debug, kCloudTag, "resumeStream hls is down finished\n");
        return kSucceeded;
    }
    // The flow control would not pause again, and the rest of the recording would pile up in memory.
    const std::lock_guard lock(m_flowLock);
    // controlFlow decides under the same lock, so no hold can begin between the check and the
    // resume.
    return m_flow.isHolding() ? kSucceeded : m_client.resumeStream();
}

bool CZVCloudPlayer::mayHoldBack() const
{
    // A transfer refuses the application's pause while it reads the playlist or seeks, and then runs on.
    return getState() == PlayerState::Paused || StreamPlaybackPlayer::mayHoldBack();
}

int CZVCloudPlayer::startRecord(const char* path, RecorderType type)
{
    const std::optional<std::string> key = aesKey();
    return key ? startRecordWithKey(path, type, *key) : kFailed;
}

void CZVCloudPlayer::onMessage(int code)
{
    KIT_LOG(Debug, kCloudTag, "rev message type:%d\n", code);
    switch (code) {
    case HLS_DOWNLOAD_BEGIN:
        onBegin();
        break;
    case HLS_DOWNLOAD_END:
        KIT_LOG(Debug, kCloudTag, "message down all %d\n", code);
        notifyStreamDataEnd();
        break;
    case HLS_SEEK_SUCCESS:
        // Whatever came before, also during a pause, is from the old position.
        notifyStreamDataReStart();
        resetBuffer();
        // Changes only Seeked, so the Opening of a newer seek, or a pause, stays as it is.
        changeState(PlayerState::Seeked, PlayerState::Playing);
        sendResult(HLS_SEEK_SUCCESS);
        break;
    case HLS_DOWNLOAD_FAILD:
    case HLS_DOWNLOAD_TIMEOUT:
    case HLS_SEEK_FAILD:
        KIT_LOG(Error, kCloudTag, "error:%s\r\n", addressForLog(m_client.errorText(), camera().decryptKey).c_str());
        // A timeout reaches the listener as HLS_DOWNLOAD_FAILD.
        sendResult(code == HLS_SEEK_FAILD ? HLS_SEEK_FAILD : HLS_DOWNLOAD_FAILD);
        break;
    }
}

std::optional<int> CZVCloudPlayer::playTimeOf(const Play::DisplayInfo& info) const
{
    // The fraction is cut off: a timestamp of 12500 gives 12.
    if (camera().iProtoType == HlsMode::RecordingDirect)
        return static_cast<int>(info.timestamp / 1000);
    return Player::playTimeOf(info);
}

// An empty string means that no key is needed, nullopt that one is needed but missing, on which
// startRecord fails.
std::optional<std::string> CZVCloudPlayer::aesKey() const
{
    if (!camera().needDecrypt) {
        KIT_LOG(Debug, kCloudTag, "do not need decrypt  key\r\n");
        return std::string();
    }
    if (camera().decryptKey.empty()) {
        KIT_LOG(Error, kCloudTag, "invalid cloud camera!\r\n");
        return std::nullopt;
    }
    return deriveAesKey(camera().decryptKey);
}

void CZVCloudPlayer::onBegin()
{
    notifyStreamDataReStart();
    const int duration = m_client.duration();
    KIT_LOG(Debug, kCloudTag, "hls_client_get_duration:%d\r\n", duration);
    // This notice does not go through reportResult, so m_inUse is checked here.
    if (m_inUse && camera().iProtoType == HlsMode::RecordingDirect)
        notify(&IPlayerListener::onFileTime, 0, duration);
    sendResult(HLS_DOWNLOAD_BEGIN);
}

void CZVCloudPlayer::sendResult(HlsNotice notice) const
{
    const bool isSeek = notice == HLS_SEEK_SUCCESS || notice == HLS_SEEK_FAILD;
    const int source = static_cast<int>(isSeek ? TaskType::Seek : TaskType::Play);
    KIT_LOG(Debug, kCloudTag, "send play result [%d,%d]\r\n\n", notice, source);
    reportResult(notice, source);
}

} // namespace Zarvo::QMCommon
