#pragma once

#include "playercomponent/camera/Camera.h"
#include "playercomponent/lifetime/CallbackToken.h"
#include "playercomponent/obtainer/ObtainerListener.h"
#include "streamapp/client/StreamClientWrapper.h"

namespace Zarvo::QMCommon {

/// One session of the RTSP client, for a player or a talk. It answers "ready" itself, by setting the media up and
/// playing, and passes everything else on. Any thread may call it; once it is stopped, calls do nothing.
class CRtspStream : public std::enable_shared_from_this<CRtspStream> {
public:
    /// A talk sets up the audio only. `startTime` is in seconds.
    CRtspStream(StreamApp::StreamClientMode mode, float startTime, std::weak_ptr<CObtainerListener> listener);

    /// Once. Blocks while a host name is resolved.
    bool start(const RtspAddress& address);
    /// From that second; if negative, from where the stream stands.
    void play(float start);
    void pause();
    void send(ByteView frame);

    /// Waits for running callbacks, which may be in the application: for task workers that hold no lock.
    void stop();
    /// Falls silent at once, and leaves the waiting to a task worker.
    void stopSoon();

private:
    static int onData(const char* data, int length, void* user);
    static void onState(int code, void* user);

    bool open(const RtspAddress& address);
    void setupStream();
    std::shared_ptr<CObtainerListener> listener() const;
    bool isTalk() const { return m_mode == StreamApp::streamClientTalk; }
    const char* logTag() const { return isTalk() ? "Talker" : "RTSPClient"; }

    const StreamApp::StreamClientMode m_mode;
    const float m_startTime;
    const std::weak_ptr<CObtainerListener> m_listener;
    TCallbackToken<CRtspStream> m_token;
    std::atomic<bool> m_stopped = false;

    std::mutex m_mutex; ///< Held during every call on the handle but the stop.
    StreamApp::StreamClientHandle m_handle = nullptr;
};

} // namespace Zarvo::QMCommon
