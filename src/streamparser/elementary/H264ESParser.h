#pragma once

#include "mediabase/H264Headers.h"
#include "streamparser/elementary/SlicedESParser.h"

namespace Zarvo::StreamParser {

/// The properties of H.264 access units in Annex B form. One thread at a time.
class CH264ESParser final : public CSlicedESParser {
public:
    /// Sets the subtype, the cropped size and the rate of the last SPS, and as esParserValue the fields that `data`
    /// holds. Without a slice it only makes the subtype Unclassified.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    FrameSubType frameType(ByteView data) const override;
    EncodeType encodeType() const override { return EncodeType::H264; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView data) const override;

    UnitKind unitKind(uint8_t nalHeader) const override;
    Sequence parseSps(ByteView data) override;
    std::optional<Slice> parseSliceHeader(ByteView data) const override;

    /// That of the last slice in `data`; Frame without one.
    MediaBase::PictureStructure pictureStructure(ByteView data) const;

private:
    MediaBase::H264Sps m_sps;
};

} // namespace Zarvo::StreamParser
