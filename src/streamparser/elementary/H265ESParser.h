#pragma once

#include "mediabase/H265Headers.h"
#include "mediabase/NalUnits.h"
#include "streamparser/elementary/ESParser.h"

namespace Zarvo::StreamParser {

/// The properties of H.265 access units in Annex B form. One thread at a time.
class CH265ESParser final : public CESParser {
public:
    /// Sets the subtype, and the cropped size and the rate of the last SPS.
    int fill(ByteView data, ParserFrameInfo& frame) override;

    /// That of the last fill: a slice header cannot be read without the parameter sets.
    FrameSubType frameType(ByteView /*data*/) const override { return m_frameType; }

    EncodeType encodeType() const override { return EncodeType::H265; }
    bool hasPicture(ByteView data) const override;
    bool startsPicture(ByteView data) const override;

    /// Whether the slice behind `start` has first_slice_segment_in_pic_flag set.
    static bool isFirstSegment(const MediaBase::StartCode& start);

private:
    MediaBase::PictureKind readUpToFirstSlice(ByteView data);

    MediaBase::HevcSpsInfo m_sps;
    MediaBase::HevcPpsInfo m_pps;
    FrameSubType m_frameType = FrameSubType::Unclassified;
};

} // namespace Zarvo::StreamParser
