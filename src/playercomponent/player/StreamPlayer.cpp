#include "playercomponent/player/StreamPlayer.h"

namespace Zarvo::QMCommon {

int StreamPlayer::play()
{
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
    return Player::resume() == kSucceeded ? resumeStream() : kFailed;
}

void StreamPlayer::onData(ByteView data)
{
    if (!m_inUse)
        return;
    notify(&IPlayerListener::onReceiveData, static_cast<int>(data.size()));
    inputData(data);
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
