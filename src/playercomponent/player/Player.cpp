/*
 * Passes control calls down to the player library's port and turns its display callback into
 * listener events. Control calls take the port from activePort, which gives none while stopped, so
 * the library refuses them. Callbacks come up through playerOf, which drops those of a player that
 * is detached or on another port; onDisplayInfo then passes on the buffer level, the play time and
 * the picture size. The state both directions share is atomic, and the listener is copied out
 * under its own lock and called without it.
 */
#include "playercomponent/player/Player.h"

#include "infra/Text.h"
#include "platform/LocalTime.h"
#include "playercomponent/log/Log.h"

#include <ctime>

namespace Zarvo::QMCommon {

namespace {

/// Seconds since 1970; -1 for a stream without dates.
int toSeconds(const Play::WallClock& date)
{
    // Year 0 marks a stream without dates. Its -1 is reported as a play time once and still lets
    // the play begin.
    if (date.year == 0)
        return -1;
    std::tm local = {};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = date.hour;
    local.tm_min = date.minute;
    local.tm_sec = date.second;
    // A negative value means that it is not known whether summer time applies.
    local.tm_isdst = -1;
    return static_cast<int>(Platform::makeLocalTime(local));
}

} // namespace

Player::Player(std::unique_ptr<CCamera> camera) : m_camera(std::move(camera)) {}

Player::~Player()
{
    KIT_LOG(Debug, kTag, "delete player, %s\r\n", describe().c_str());
    // The derived parts are already destroyed here, so the call names this class's version.
    if (m_port != Play::kNoPort)
        Player::detachWindow();
}

std::string Player::describe() const
{
    return Infra::formatString("this:%p  listener:%p", static_cast<const void*>(this),
                               static_cast<void*>(getListener().get()));
}

void Player::setListener(std::shared_ptr<IPlayerListener> listener)
{
    const std::lock_guard lock(m_listenerLock);
    // The old listener leaves in the parameter, which outlives the lock, so its destructor never
    // runs under m_listenerLock.
    m_listener.swap(listener);
}

std::shared_ptr<IPlayerListener> Player::getListener() const
{
    const std::lock_guard lock(m_listenerLock);
    // The copy keeps the listener alive during a call, so a replaced listener can still receive an
    // event that was already under way.
    return m_listener;
}

int Player::pause()
{
    return setPaused(true);
}

int Player::resume()
{
    return setPaused(false);
}

int Player::setPaused(bool paused)
{
    const int port = activePort();
    if (port == Play::kNoPort)
        return kFailed;
    m_state = paused ? PlayerState::Paused : PlayerState::Playing;
    return resultOf(PLAY_Pause(port, paused));
}

int Player::step()
{
    if (m_state == PlayerState::Stopped)
        return kSucceeded;
    m_busy = true;
    const int answer = PLAY_StepFrame(m_port);
    m_busy = false;
    return answer;
}

void Player::replay()
{
    // The lock keeps the port and m_window a matching pair while the library starts again.
    const std::lock_guard lock(m_portLock);
    if (PLAY_Play(activePort(), m_window))
        setSpeed(1);
}

int Player::setSpeed(float speed)
{
    if (!PLAY_SetSpeed(activePort(), speed))
        return kFailed;
    m_speed = speed;
    return kSucceeded;
}

void Player::resetBuffer()
{
    // Reading m_port instead of activePort lets an attached player be emptied while stopped. One
    // copy serves all four calls, even if the player is detached meanwhile.
    const int port = m_port;
    if (port == Play::kNoPort)
        return;
    for (const int buffer : {Play::kInputBuffer, Play::kSoundInputBuffer, Play::kPictureBuffer, Play::kSoundBuffer})
        PLAY_ClearBuffer(port, buffer);
    m_dataReceived = false;
}

int Player::playAudio()
{
    return resultOf(PLAY_PlaySound(activePort()));
}

int Player::stopAudio()
{
    // PLAY_SoundOff takes no port, so the library cannot refuse it for a stopped player; the check
    // has to be made here.
    return resultOf(activePort() != Play::kNoPort && PLAY_SoundOff());
}

int Player::snapPic(const char* path)
{
    return resultOf(path && PLAY_Snapshot(activePort(), path, Play::kJpegSnapshot));
}

std::shared_ptr<Player> Player::playerOf(int port, void* user)
{
    auto player = TCallbackToken<Player>::find(user);
    // Being in use is not enough: after a new attach, a late callback from the old port is told
    // apart by its number. Callbacks that arrive before attachWindow has stored m_port are dropped
    // too.
    return player && player->m_inUse && player->m_port == port ? player : nullptr;
}

void Player::onDisplayInfo(int port, const Play::DisplayInfo* info, void* user)
{
    const auto player = playerOf(port, user);
    if (!player)
        return;
    if (info->type == Play::RecordType::Picture || info->type == Play::RecordType::Sound)
        player->onPlayed();
    if (info->type == Play::RecordType::Sound)
        return;
    // Reports that are neither picture nor sound get this far, so they still update the buffer
    // level.
    player->onPlayerBufferInfo(info->bufferedBytes);
    if (info->type != Play::RecordType::Picture)
        return;
    if (const std::optional<int> time = player->playTimeOf(*info))
        player->reportPlayTime(*time);
    player->reportPictureSize(info->width, info->height);
}

std::optional<int> Player::playTimeOf(const Play::DisplayInfo& info) const
{
    return toSeconds(info.date);
}

void Player::reportPlayTime(int time)
{
    if (m_finishReported || !m_inUse)
        return;
    // A play that begins again in the same second still begins.
    const bool isNew = m_playTime.exchange(time) != time || time == 0;
    // Several pictures within second 12 give one event. Time 0 is let through each time, because
    // m_playTime also starts at 0.
    if (isNew)
        notify(&IPlayerListener::onPlayTime, time);
    // m_inUse is read again because the listener may have detached the player during onPlayTime.
    // The exchange lets only one caller report the beginning.
    if (m_inUse && !m_playBegan.exchange(true)) {
        KIT_LOG(Debug, kTag, "listener->onPlayBegan, %s\r\n", describe().c_str());
        notify(&IPlayerListener::onPlayBegan);
    }
}

void Player::reportPictureSize(int width, int height)
{
    if (!m_inUse || (m_width == width && m_height == height))
        return;
    m_width = width;
    m_height = height;
    KIT_LOG(Debug, kTag, "listener->onResolutionChanged..., width=%d, height=%d, %s\r\n", width, height,
            describe().c_str());
    notify(&IPlayerListener::onResolutionChanged, width, height);
}

} // namespace Zarvo::QMCommon
