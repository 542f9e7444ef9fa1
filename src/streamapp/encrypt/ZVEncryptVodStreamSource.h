#pragma once

#include "streamapp/encrypt/StreamKeys.h"
#include "streamapp/source/VodStreamSource.h"

namespace Zarvo::StreamApp {

/// Plays a recording with its key pictures encrypted. Only clients that take whole ZVAV frames can decrypt them, so it
/// learns no media: its SDP has one track without a format, which carries the sound as well.
class CZVEncryptVodStreamSource final : public CVodStreamSource {
public:
    /// Null for a content that names no recording, or names one by an ONVIF token.
    static std::shared_ptr<CZVEncryptVodStreamSource> create(const std::string& content);
    ~CZVEncryptVodStreamSource() override;

    /// Call it before `init`.
    void SetEncryptInfo(std::string_view psk) { m_keys.setPreSharedKey(psk); }

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    int start(const StreamSvr::DataProc& frameProc) override;
    void stop() override;
    int enableMedia(int mediaIndex) override;
    int disableMedia(int mediaIndex) override;
    std::vector<uint32_t> getSsrcList() override { return m_keys.ssrcs(); }

private:
    CZVEncryptVodStreamSource(std::string content, RtspUrlKeyInfo keyInfo);

    void handle_frame(const Memory::CPacket& packet) override;

    CStreamKeys m_keys{1, m_logName};
};

} // namespace Zarvo::StreamApp
