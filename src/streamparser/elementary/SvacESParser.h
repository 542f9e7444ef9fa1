#pragma once

#include "streamparser/elementary/SlicedESParser.h"

namespace Zarvo::StreamParser {

/// The properties of SVAC access units. One thread at a time.
class CSvacESParser final : public CSlicedESParser {
public:
    /// Sets the subtype, the size and the rate. The last two mean nothing for a frame without a sequence header.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    /// I or P.
    FrameSubType frameType(ByteView data) const override;

    EncodeType encodeType() const override { return EncodeType::Svac; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView data) const override;

    UnitKind unitKind(uint8_t nalHeader) const override;
    Sequence parseSps(ByteView data) override;
    std::optional<Slice> parseSliceHeader(ByteView data) const override;

private:
    bool m_frameOnly = true;
};

} // namespace Zarvo::StreamParser
