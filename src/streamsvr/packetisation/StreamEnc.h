#pragma once

#include "streamsvr/packetisation/Frame2Ps.h"
#include "streamsvr/packetisation/Frame2Rtp.h"
#include "streamsvr/packetisation/Frame2Ts.h"
#include "streamsvr/packetisation/FrameStatistics.h"
#include "streamsvr/packetisation/StreamParser.h"

namespace Zarvo::StreamSvr {

/// Turns ZVAV or raw frames into RTP, TS, PS or TS over RTP. It reads a frame's kind and time from the media frame,
/// and sets no attributes on its output. One thread at a time.
class CStreamEnc final : public CStreamParser {
public:
    static std::unique_ptr<CStreamParser> Create(PacketType source, PacketType destination);

    explicit CStreamEnc(PacketType destination);

    /// `Ok` for a frame that a TS or PS has no stream for.
    ParserResult InputFrame(const CMediaFrame& input) override;
    CMediaFrame OutputFrame() override;

    // A record that does not concern the destination is ignored.
    using CStreamParser::SetParam;
    ParserResult SetParam(const PsOutputParam& param) override;
    ParserResult SetParam(const TsOutputParam& param) override;
    ParserResult SetParam(const RtpSenderState& param) override;
    ParserResult SetParam(const InterleaveParam& param) override;
    ParserResult GetParam(RtpSenderState& out) override;
    ParserResult GetStatis(StreamStatistics& out) override;
    void PrintInfo() override {}

private:
    /// A frame as a packetiser is to get it.
    struct Content {
        ByteView data;
        EncodeType encodeType;
        int kind;
    };

    IFrame2Packet* packetiser() const;
    std::optional<Content> contentOf(const CMediaFrame& input) const;
    ParserResult packetise(Content content, uint64_t timeMs);

    // TS over RTP has the first two; every other destination has one.
    std::unique_ptr<CFrame2Rtp> m_rtp;
    std::unique_ptr<CFrame2Ts> m_ts;
    std::unique_ptr<CFrame2Ps> m_ps;

    CMediaFrame m_input; ///< The packets point into it.
    size_t m_packetsLeft = 0;
    InterleaveParam m_interleave;
    RtpSenderState m_sender;
    std::optional<EncodeType> m_muxedVideo;
    std::optional<EncodeType> m_muxedAudio;
    FrameStatistics m_statistics;
};

} // namespace Zarvo::StreamSvr
