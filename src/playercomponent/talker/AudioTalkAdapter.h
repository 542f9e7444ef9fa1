#pragma once

#include "playercomponent/Result.h"

#include <memory>
#include <string>

namespace Zarvo::QMCommon {

/// The facade's view of a talk. The calls come one at a time from the kit's threads, with no lock held.
class IWinTalkerListener {
public:
    virtual ~IWinTalkerListener() = default;
    virtual void onTalkStarted() = 0;
    /// `code` is a state code of the RTSP client.
    virtual void onTalkResult(int code, int type) = 0;
};

/// The handle through which the facade runs one talk. Any thread may call it, and so may the listener.
///
/// Only `stopTalk` and the destructor wait for the listener, so hold no lock of yours around those. A stop is final and
/// may overtake the other operations, which then fail in silence.
class AudioTalkAdapter {
public:
    AudioTalkAdapter();
    /// Stops.
    ~AudioTalkAdapter();
    AudioTalkAdapter(const AudioTalkAdapter&) = delete;
    AudioTalkAdapter& operator=(const AudioTalkAdapter&) = delete;

    /// From a talk description (see AudioTalkerBuilder.h).
    void createAudioTalker(const std::string& description);
    /// Does nothing without a talker. The listener has to live until `stopTalk` has returned.
    void setWinTalkerListener(IWinTalkerListener* listener);

    // kSucceeded or kFailed. The listener hears of a failure too, as onTalkResult(1, 0). No talker uses `timeout`.
    int startTalk(int timeout);
    int startSampleAudio();

    /// The microphone is closed when this returns, and no listener call begins afterwards.
    void stopTalk(int timeout);

private:
    class Talk;

    const std::shared_ptr<Talk> m_talk;
};

} // namespace Zarvo::QMCommon
