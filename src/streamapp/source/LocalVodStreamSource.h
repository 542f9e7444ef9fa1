#pragma once

#include "streamapp/source/PlainVodStreamSource.h"

namespace Zarvo::StreamApp {

/// Plays a recording that a URL names by its file or by a span of time; without an end, that span is two hours.
class CLocalVodStreamSource final : public CPlainVodStreamSource {
public:
    /// Null for a content that names no recording.
    static std::shared_ptr<CLocalVodStreamSource> create(const std::string& content);
    ~CLocalVodStreamSource() override;

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    /// Has no effect: the search has limited the recording.
    int limitByTime(const Infra::CTime& /*begin*/, const Infra::CTime& /*end*/) override { return 0; }

    /// The device tells neither the size nor the position, so these two answer the widest range and 0.
    int getByteRange(int64_t& begin, int64_t& end) override;
    int getCurPos(int64_t& position) override;
    int limitByByte(int64_t begin, int64_t end) override;
    int seekByByte(int64_t position) override;

private:
    enum class EncodeFormat { NotAsked, HasAudio, NoAudio, Unknown };

    CLocalVodStreamSource(std::string content, RtspUrlKeyInfo keyInfo);

    void clipRangeToRequest();
    EncodeFormat readEncodeFormat();
    void handle_frame(const Memory::CPacket& packet) override;
    bool knowsEnough(const StreamSvr::CMediaFrame& frame) override;
    void completeSdp() override { addRangeToSdp(); }

    // For the recording's thread alone.
    EncodeFormat m_encodeFormat = EncodeFormat::NotAsked;
    int m_videoFrameLimit = kMaxFramesOfOneKind;
};

} // namespace Zarvo::StreamApp
