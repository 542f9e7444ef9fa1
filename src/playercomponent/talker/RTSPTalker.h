#pragma once

#include "playercomponent/obtainer/RtspStream.h"
#include "playercomponent/talker/Talker.h"

namespace Zarvo::QMCommon {

/// Talks over an RTSP session's back channel. It is owned by shared pointers. Threads: as for Talker.
class RTSPTalker : public Talker, public CObtainerListener, public std::enable_shared_from_this<RTSPTalker> {
public:
    RTSPTalker(RtspAddress address, const TalkAudioFormat& format, int packType);
    ~RTSPTalker() override;

private:
    int getStream() override;
    void closeStream() override;
    int sendData(ByteView frame) override;
    void onData(ByteView data) override { inputData(data); }
    void onMessage(int code) override;

    std::shared_ptr<CRtspStream> stream();

    const RtspAddress m_address;
    std::atomic<bool> m_canSend = false;

    std::mutex m_streamLock;
    std::shared_ptr<CRtspStream> m_stream;
};

} // namespace Zarvo::QMCommon
