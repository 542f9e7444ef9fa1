#pragma once

#include "playercomponent/obtainer/RTSPClient.h"
#include "playercomponent/player/StreamPlayer.h"

namespace Zarvo::QMCommon {

/// Live view over RTSP. Threads: as for Player.
class RTSPRTPlayer : public StreamPlayer {
public:
    explicit RTSPRTPlayer(std::unique_ptr<CRTSPCamera> camera) : StreamPlayer(std::move(camera)) {}

    PlayerType getPlayerType() const override { return PlayerType::Live; }
    int pauseStream() override { return m_client.pauseStream(); }
    int resumeStream() override { return m_client.resumeStream(); }

private:
    int getStream() override { return m_client.getStream(static_cast<const CRTSPCamera&>(getCamera()), asListener()); }
    int closeStream() override { return m_client.closeStream(); }
    int failureCode() const override { return StreamApp::streamClientFailed; }
    bool mustPlaySomething() const override { return true; }

    void onMessage(int code) override
    {
        changeState(PlayerState::Seeked, PlayerState::Playing);
        // The player holds the picture whether or not the server holds the stream, and a refused resume leaves the
        // stream held.
        if (code == StreamApp::streamClientPauseRefused || code == StreamApp::streamClientPlayRefused)
            code = StreamApp::streamClientPaused;
        reportResult(code);
    }

    RTSPClient m_client{StreamApp::streamClientLive};
};

} // namespace Zarvo::QMCommon
