#pragma once

#include "streamparser/elementary/MPEG2ESParser.h"
#include "streamparser/elementary/RawMpegStream.h"

namespace Zarvo::StreamParser {

/// Parses a bare MPEG-1 or MPEG-2 video stream. One thread at a time.
class CRawMPEG2Stream final : public CRawMpegStream {
public:
    StreamType getStreamType() const override { return StreamType::RawMpeg2; }

private:
    bool isFrameStart(uint32_t word) override;
    bool parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame) override;

    CMPEG2ESParser m_codec;
};

} // namespace Zarvo::StreamParser
