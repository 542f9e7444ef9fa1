#pragma once

#include "streamparser/elementary/AnnexBStream.h"
#include "streamparser/elementary/SlicedESParser.h"

#include <memory>

namespace Zarvo::StreamParser {

/// Cuts H.264 or SVAC into access units; the two fields of a frame leave as one. A NAL unit is read once it has ended,
/// so the last two pictures of a stream stay behind. One thread at a time.
class CRawSlicedStream : public CAnnexBStream {
protected:
    explicit CRawSlicedStream(std::unique_ptr<CSlicedESParser> codec) : m_codec(std::move(codec)) {}

private:
    /// The access unit under way, once it has a picture.
    struct Pending {
        FrameSubType frameType{};
        MediaBase::PictureStructure structure{};
    };

    void onUnitBoundary(ByteView previous, const MediaBase::StartCode& start) override;
    void onPicture(const CSlicedESParser::Slice& firstSlice);
    void endAccessUnit(FrameStatus status);

    std::unique_ptr<CSlicedESParser> m_codec;
    CSlicedESParser::Sequence m_sequence;
    CSlicedESParser::UnitKind m_unitKind{}; ///< Of the unit that has begun and not ended.
    std::optional<Pending> m_pending;
};

} // namespace Zarvo::StreamParser
