#pragma once

#include "mediabase/PictureKind.h"
#include "streamparser/ParserFrameInfo.h"
#include "streamparser/core/FrameHelper.h"

#include <memory>

namespace Zarvo::StreamParser {

/// Looks into the bytes of one codec's video frames for their kind and picture properties. Short or damaged data gives
/// partial or no properties. One thread at a time.
class CESParser {
public:
    virtual ~CESParser() = default;

    /// Writes what the headers in `data` tell into `frame`. Negative when they were not all there.
    virtual int fill(ByteView data, ParserFrameInfo& frame) = 0;

    /// I, P, B or Unclassified.
    virtual FrameSubType frameType(ByteView data) const = 0;

    virtual EncodeType encodeType() const = 0;
    virtual bool hasPicture(ByteView data) const = 0;
    virtual bool startsPicture(ByteView data) const = 0;
};

/// Null for a codec that has none.
std::unique_ptr<CESParser> createESParser(EncodeType type);

/// Sets the encode type, the subtype and whatever else `codec` finds in the picture.
void describeVideo(CESParser& codec, ByteView picture, ParserFrameInfo& frame);

/// Makes `frame`, whose payload is set, the record of the stream's next whole picture.
void describeNextPicture(CESParser& codec, CFrameHelper& stream, ParserFrameInfo& frame);

/// Mpeg4, Mpeg2, H264 or H265, by the first start code that only one of them would begin with; else Unknown.
EncodeType guessCodec(ByteView data);

constexpr FrameSubType subTypeOf(MediaBase::PictureKind kind)
{
    switch (kind) {
    case MediaBase::PictureKind::I:
        return FrameSubType::I;
    case MediaBase::PictureKind::P:
        return FrameSubType::P;
    case MediaBase::PictureKind::B:
        return FrameSubType::B;
    default:
        return FrameSubType::Unclassified;
    }
}

constexpr int32_t rateOrDefault(int32_t frameRate)
{
    return frameRate ? frameRate : kDefaultFrameRate;
}

/// How long a picture lasts, in ticks of 90 kHz: as the stream states, or one frame of its rate.
constexpr int64_t frameLengthOf(const ParserFrameInfo& picture)
{
    return picture.frameDuration > 0 ? picture.frameDuration : 90000 / rateOrDefault(picture.frameRate);
}

} // namespace Zarvo::StreamParser
