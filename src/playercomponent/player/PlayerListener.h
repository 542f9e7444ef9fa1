#pragma once

namespace Zarvo::QMCommon {

/// What a player reports. The calls come from task workers and from the threads of the stream and of the player
/// library, with no lock held.
class IPlayerListener {
public:
    virtual ~IPlayerListener() = default;

    /// A file player gives a task's result and type; a stream player gives its stream's notices.
    virtual void onPlayerResult(int code, int source) = 0;
    virtual void onResolutionChanged(int width, int height) = 0;
    virtual void onFrameLost() = 0;
    virtual void onPlayBegan() = 0;
    virtual void onRecordStop(int error) = 0;
    virtual void onReceiveData(int length) = 0;
    virtual void onPlayFinished() = 0;
    virtual void onFileTime(int begin, int end) = 0;
    virtual void onPlayTime(int time) = 0;
    virtual void onNetworkDisconnected() = 0;
    virtual void onBadFile() = 0;
};

/// The facade's side of the same events. These come one at a time.
class IWinPlayerListener : public IPlayerListener {};

} // namespace Zarvo::QMCommon
