#pragma once

#include "playercomponent/obtainer/RtspStream.h"

namespace Zarvo::QMCommon {

/// Steers the RTSP stream of a live or a playback player. `getStream` and `closeStream` wait for the stream's callbacks
/// and belong to the player's tasks; any thread may call the rest. Results are kSucceeded or kFailed.
class RTSPClient {
public:
    explicit RTSPClient(StreamApp::StreamClientMode mode) : m_mode(mode) {}
    ~RTSPClient();

    /// Closes an earlier stream.
    int getStream(const CRTSPCamera& camera, std::weak_ptr<CObtainerListener> listener);
    int pauseStream();
    int resumeStream();
    int seekStream(int seconds);
    int closeStream();

private:
    std::shared_ptr<CRtspStream> stream() const;
    void replaceStream(std::shared_ptr<CRtspStream> stream);
    int playFrom(float start);

    const StreamApp::StreamClientMode m_mode;

    mutable std::mutex m_mutex;
    std::shared_ptr<CRtspStream> m_stream;
};

} // namespace Zarvo::QMCommon
