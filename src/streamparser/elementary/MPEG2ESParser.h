#pragma once

#include "streamparser/elementary/ESParser.h"

namespace Zarvo::StreamParser {

/// The properties of MPEG-1 and MPEG-2 video frames. One thread at a time.
class CMPEG2ESParser final : public CESParser {
public:
    /// Sets the size and the rate of the last sequence header and, from the picture coding extension that MPEG-1 lacks,
    /// the subtype and esParserValue. Returns 0 at the first slice, -1 without one or for a size of 0, -2 for a bad
    /// aspect ratio, -3 for a bad rate and -4 for a misplaced extension.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    FrameSubType frameType(ByteView data) const override;
    EncodeType encodeType() const override { return EncodeType::Mpeg2; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView /*data*/) const override { return true; }

private:
    int readSequenceHeader(ByteView body);
    /// Where the sequence extension scales the rate of the header before it.
    void readRateExtension(ByteView body);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_frameRate = 0;
    int32_t m_frameDuration = 0; ///< In ticks of 90 kHz.
};

} // namespace Zarvo::StreamParser
