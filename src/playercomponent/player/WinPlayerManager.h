#pragma once

#include "playercomponent/Result.h"
#include "playercomponent/player/PlayerListener.h"
#include "playercomponent/recorder/RecorderType.h"

#include <functional>
#include <memory>
#include <string>

namespace Zarvo::QMCommon {

class PlayerManager;

/// The handle through which the facade drives the player of one window. Any thread may call it, and so may the
/// listener.
///
/// Only `post`, `close` and the destructor run the listener or wait for it, so hold no lock of yours around those.
/// All other operations may be called under one.
class WinPlayerManager {
public:
    WinPlayerManager();
    /// Closes.
    ~WinPlayerManager();
    WinPlayerManager(const WinPlayerManager&) = delete;
    WinPlayerManager& operator=(const WinPlayerManager&) = delete;

    /// Stops the present player and makes one for a camera description (see camera/CameraFactory.h). A description
    /// that yields no camera leaves the manager without a player.
    void createPlayer(const std::string& description);
    /// The listener has to live until `close` has returned.
    void setWinPlayerListener(IWinPlayerListener* listener);
    void setPlayParam(int value);
    void setView(void* window);

    // The outcome of these reaches the listener. Without a player they do nothing.
    void playAsync();
    /// A running recording is complete when this returns.
    void stopAsync();
    void pauseAsync();
    void resumeAsync();
    /// Also ends a pause. A live stream ignores it.
    void seekAsync(long seconds);

    // kSucceeded or kFailed.
    int playAudio();
    int stopAudio();
    int snapPic(const char* path);
    int startRecord(const char* path, RecorderType type);
    int stopRecord();

    /// Makes a listener call of the owner's own in turn with the player's, unless the manager is closed.
    void post(std::function<void()> call);

    /// Stops the player for good. No listener call begins afterwards, and one on another thread is waited for.
    void close();

private:
    const std::shared_ptr<PlayerManager> m_impl;
};

} // namespace Zarvo::QMCommon
