#pragma once

#include "streamsvr/packetisation/StreamDec.h"

namespace Zarvo::StreamSvr {

/// Turns a transport stream, one packet to each input, into raw or ZVAV pictures. One thread at a time.
class CStreamDecTs final : public CStreamDec {
public:
    explicit CStreamDecTs(PacketType destination) : CStreamDec(destination) {}

    ParserResult InputFrame(const CMediaFrame& input) override;
    CMediaFrame OutputFrame() override;
    void Reset() override;
    /// Leaves `out` as it is.
    ParserResult GetStatis(StreamStatistics& /*out*/) override { return ParserResult::Ok; }

private:
    CMediaFrame makeOutput();

    CTs2Frame m_splitter;
    /// The packet that ended the waiting frame by starting the next. Nothing while no frame waits.
    std::optional<CMediaFrame> m_nextInput;
};

} // namespace Zarvo::StreamSvr
