#pragma once

#include "streamapp/source/PlainVodStreamSource.h"

namespace Zarvo::StreamApp {

/// Plays recordings for an ONVIF replay client. The application's `OnvifPlaybackSdpProc` turns the URL's token into a
/// search. The session outlasts the end of the recording, so that the client can play another part of it.
class COnvifFileStreamSource final : public CPlainVodStreamSource {
public:
    /// Null for a content that names no recording.
    static std::shared_ptr<COnvifFileStreamSource> create(const std::string& content);
    ~COnvifFileStreamSource() override { destroy(); }

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    void stop() override;
    int limitByTime(const Infra::CTime& begin, const Infra::CTime& end) override;
    bool playRepeat() override { return hasRecording() && m_streamSource->playRepeat(); }

private:
    using CPlainVodStreamSource::CPlainVodStreamSource;

    bool openToken();
    void handle_frame(const Memory::CPacket& packet) override;
    bool knowsEnough(const StreamSvr::CMediaFrame& frame) override;
    void completeSdp() override;
};

} // namespace Zarvo::StreamApp
