#include "playercomponent/player/StreamPlayer.h"

#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

namespace {

/// As long as the stream client grants a server that sends nothing at all.
constexpr std::chrono::seconds kMostTimeWithoutPlaying{20};

} // namespace

int StreamPlayer::play()
{
    restartPlayClock();
    m_gaveUp = false;
    // A play that a stop has overtaken has no port, and nobody to tell.
    if (m_port != Play::kNoPort && getStream() == kSucceeded)
        return kSucceeded;
    reportResult(failureCode());
    return kFailed;
}

int StreamPlayer::pause()
{
    return Player::pause() == kSucceeded ? pauseStream() : kFailed;
}

int StreamPlayer::resume()
{
    restartPlayClock();
    return Player::resume() == kSucceeded ? resumeStream() : kFailed;
}

void StreamPlayer::onData(ByteView data)
{
    // A stream that was given up is told as failed, and what it sends on would only pile up.
    if (!m_inUse || m_gaveUp)
        return;
    notify(&IPlayerListener::onReceiveData, static_cast<int>(data.size()));
    inputData(data);
    judgeWhatPlays();
}

void StreamPlayer::onPlayed()
{
    const std::lock_guard lock(m_clockLock);
    m_playedAt = Clock::now();
}

void StreamPlayer::restartPlayClock()
{
    const std::lock_guard lock(m_clockLock);
    m_playedAt = Clock::now();
    // The stream stays held back until it is let go, and nothing of the hold so far counts.
    if (m_heldSince)
        m_heldSince = m_playedAt;
}

void StreamPlayer::holdPlayClock()
{
    const std::lock_guard lock(m_clockLock);
    if (!m_heldSince)
        m_heldSince = Clock::now();
}

void StreamPlayer::releasePlayClock(bool restart)
{
    const std::lock_guard lock(m_clockLock);
    const Clock::time_point now = Clock::now();
    if (restart)
        m_playedAt = now;
    else if (m_heldSince)
        // What was wanted before the hold without playing still counts; what played during it ends the count there.
        m_playedAt = now - std::max(Clock::duration::zero(), *m_heldSince - m_playedAt);
    m_heldSince.reset();
}

/// Random bytes may pass for frames, and keep the stream client's watchdog content, yet never make a picture.
void StreamPlayer::judgeWhatPlays()
{
    if (!mustPlaySomething() || getState() != PlayerState::Playing)
        return;
    {
        const std::lock_guard lock(m_clockLock);
        if (m_heldSince || Clock::now() - m_playedAt < kMostTimeWithoutPlaying)
            return;
    }
    if (m_gaveUp.exchange(true))
        return;
    KIT_LOG(Error, kTag, "nothing played in %lld s of data, %s\r\n",
            static_cast<long long>(kMostTimeWithoutPlaying.count()), describe().c_str());
    reportResult(failureCode());
}

void StreamPlayer::inputData(ByteView data)
{
    const PlayerState state = getState();
    if (state != PlayerState::Playing && state != PlayerState::Paused)
        return;
    m_dataReceived = true;
    PLAY_InputData(m_port, data.data(), static_cast<int>(data.size()));
}

std::weak_ptr<CObtainerListener> StreamPlayer::asListener()
{
    return std::static_pointer_cast<StreamPlayer>(shared_from_this());
}

void StreamPlayer::reportResult(int code, int source) const
{
    if (m_inUse)
        notify(&IPlayerListener::onPlayerResult, code, source);
}

} // namespace Zarvo::QMCommon
