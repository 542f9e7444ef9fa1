/*
 * Binds a port of the player library to a window and lets it go again. attachWindow takes a free
 * port, has startPort open the stream, register the callbacks and start drawing, and publishes the
 * port last, with the state still Stopped. detachWindow withdraws the port first, so that calls
 * and callbacks no longer find it, and leaves the closing to a worker. m_portLock is held while a
 * port is attached or detached and while its window changes.
 */
#include "playercomponent/log/Log.h"
#include "playercomponent/player/Player.h"
#include "playercomponent/task/TaskThreadPool.h"

namespace Zarvo::QMCommon {

namespace {

// 16 MiB is twice CFlowControl::kNearlyFull, which leaves 8 MiB for data that still arrives after
// a pause was asked for.
constexpr int kPlaybackBufferSize = 16 << 20;
constexpr int kLiveBufferSize = 2 << 20;
constexpr int kMiniBufferSize = 102400;
constexpr int kLowDelayMs = 120;
constexpr int kLiveDelayMs = 240;
constexpr int kMaxLiveDelayMs = 2000;
constexpr int kLargePictureLevel = 2;

void paintBlack(int port)
{
    PLAY_CleanScreen(port, 0, 0, 0, 255, 0);
}

/// Waits for the port's running callback.
void closePort(long port, const void* player)
{
    // The callbacks go first, so that none starts while the port is being closed. The port is
    // released last, since from then on the library may hand its number to another player. A step
    // that fails is logged and the rest still run.
    PLAY_SetDisplayCallback(port, nullptr, nullptr);
    PLAY_SetDataCallback(port, nullptr, nullptr);
    PLAY_SetFishEyeCallback(port, nullptr, nullptr);
    paintBlack(port);
    if (!PLAY_Stop(port))
        KIT_LOG(Error, "Player", "detach:PLAYStop(%ld) NG\r\n", port);
    if (!PLAY_CloseStream(port))
        KIT_LOG(Error, "Player", "detach:PLAYCloseStream(%ld) NG\r\n", port);
    if (!PLAY_ReleasePort(port))
        KIT_LOG(Error, "Player", "detach:PLAYReleasePort(%ld) NG\r\n", port);
    KIT_LOG(Debug, "Player", "detachWindow ok, port = %ld, this=%p\r\n", port, player);
}

} // namespace

void Player::attachWindow(void* window)
{
    const std::lock_guard lock(m_portLock);
    if (m_port != Play::kNoPort) {
        KIT_LOG(Debug, kTag, "attachWindow already\n");
        return;
    }
    m_inUse = true;
    int port = Play::kNoPort;
    if (!PLAY_GetFreePort(&port)) {
        KIT_LOG(Error, kTag, "PLAY_GetFreePort fail\n");
        return;
    }
    if (!startPort(port, window)) {
        // startPort has closed its own stream when it fails, so only the port is left to give
        // back.
        PLAY_ReleasePort(port);
        return;
    }
    // This takes m_viewLock inside m_portLock, so m_portLock must not be requested while
    // m_viewLock is held.
    setWindowValue(window, 0);
    m_speed = 1;
    m_window = window;
    m_playBegan = false;
    m_state = PlayerState::Stopped;
    // Stored after the fields above, so that a thread that sees the new port without taking
    // m_portLock also finds them reset.
    m_port = port;
    KIT_LOG(Debug, kTag, "attachWindow ok, port = %d, this=%p\r\n", port, static_cast<void*>(this));
}

bool Player::openStream(int port) const
{
    const bool isPlayback = getPlayerType() == PlayerType::Playback;
    int bufferSize = isPlayback ? kPlaybackBufferSize : kLiveBufferSize;
    // The small buffer replaces either of the two sizes above.
    if (m_camera->useMiniMemory) {
        PLAY_SetMemMinimized(port);
        bufferSize = kMiniBufferSize;
    }
    if (!isPlayback)
        PLAY_SetLivePlay(port, kLiveDelayMs, 0, kMaxLiveDelayMs, 0);
    if (!PLAY_OpenStream(port, nullptr, 0, bufferSize))
        return false;
    PLAY_SetStreamMode(port, isPlayback ? Play::kPlaybackStream : Play::kLiveStream);
    PLAY_SetBufferLimits(port, kLowDelayMs, kLiveDelayMs);
    return true;
}

bool Player::startPort(int port, void* window)
{
    if (!openStream(port)) {
        KIT_LOG(Error, kTag, "play open stream fail\n");
        return false;
    }
    void* const user = callbackUser();
    PLAY_SetDisplayCallback(port, &onDisplayInfo, user);
    PLAY_SetDataCallback(port, &onDecodedData, user);
    PLAY_SetFishEyeCallback(port, &onFishEyeInfo, user);
    if (!PLAY_Play(port, window)) {
        KIT_LOG(Error, kTag, "PLAY_Play fail\n");
        PLAY_CloseStream(port);
        return false;
    }
    if (m_camera->isEnableLargePicAdjustment) {
        KIT_LOG(Debug, kTag, "EnableLargePicAdjustment\n");
        PLAY_AdjustLargePictures(port, kLargePictureLevel);
    }
    paintBlack(port);
    return true;
}

void Player::detachWindow()
{
    const std::lock_guard lock(m_portLock);
    m_inUse = false;
    m_state = PlayerState::Stopped;
    // Taking the port out in one step makes a second detach find none and return, so a port is
    // closed once.
    const int port = m_port.exchange(Play::kNoPort);
    if (port == Play::kNoPort) {
        KIT_LOG(Debug, kTag, "detachWindow -> allready detached, so return.\r\n");
        return;
    }
    // The caller may destroy the window after this returns, while the closing still waits for a
    // worker, so the library has to let go of it now.
    PLAY_ChangeWindow(port, nullptr);
    PLAY_Pause(port, true);
    // Safe to call under m_portLock, because stopping a recording takes only the recorder's and
    // the listener's locks.
    stopRecord();
    // The port's thread may be in the listener, waiting for whoever called us.
    runOnWorker(m_camera->getSource(), [port, player = static_cast<const void*>(this)] { closePort(port, player); });

    m_window = nullptr;
    m_playBegan = false;
    m_dataReceived = false;
    KIT_LOG(Debug, kTag, "detachWindow OK\n");
}

void Player::showWindow(bool show)
{
    const std::lock_guard lock(m_portLock);
    // m_window stays as it is while hidden, so showing brings back the same window.
    PLAY_ChangeWindow(m_port, show ? m_window : nullptr);
}

void Player::changeWindow(void* window)
{
    const std::lock_guard lock(m_portLock);
    PLAY_ChangeWindow(m_port, window);
}

void Player::onViewSizeChange(int width, int height)
{
    if (m_port == Play::kNoPort)
        KIT_LOG(Debug, kTag, "onViewSizeChange without a port\r\n");
    else
        PLAY_ViewResolutionChanged(m_port, width, height, 0);
}

void Player::refresh()
{
    PLAY_RefreshPicture(m_port);
}

void Player::cleanScreen()
{
    paintBlack(m_port);
}

void Player::setWindowValue(void* window, int value)
{
    const std::lock_guard lock(m_viewLock);
    m_windowValues[window] = value;
}

int Player::getWindowValue(void* window)
{
    const std::lock_guard lock(m_viewLock);
    // A window without a value gets an entry of 0 here, and that is the answer.
    return m_windowValues[window];
}

} // namespace Zarvo::QMCommon
