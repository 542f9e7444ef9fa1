#pragma once

#include "streamsvr/media/StreamSource.h"

#include <mutex>

namespace Zarvo::StreamApp {

/// The live source through which the application's talk audio enters a media session. Any thread may call it.
class COnvifTalkStreamSource final : public StreamSvr::ILiveStreamSource {
public:
    /// The description that `init` announces.
    void setStreamInfo(const StreamSvr::StreamEventInfo& info);

    /// Gives a ZVAV frame the time that its header says, and passes it on. Dropped unless the source is started.
    void putFrame(int mediaIndex, StreamSvr::CMediaFrame frame);

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    int start(const StreamSvr::DataProc& frameProc) override;
    void stop() override;
    void deinit() override { stop(); }
    int enableMedia(int /*mediaIndex*/) override { return 0; }
    int disableMedia(int /*mediaIndex*/) override { return 0; }
    StreamSvr::SessionPacketType getPacketType() override { return StreamSvr::SessionPacketType::Zvav; }

private:
    /// Held around the frame procedure, so that none runs once `stop` has returned.
    std::mutex m_mutex;
    StreamSvr::StreamEventInfo m_info;
    StreamSvr::DataProc m_frameProc;
    uint64_t m_timeMs = 0; ///< The headers' 16-bit clock, without its wrapping.
};

} // namespace Zarvo::StreamApp
