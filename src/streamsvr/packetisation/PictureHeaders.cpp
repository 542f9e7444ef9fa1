/*
 * Tells whether a coded picture is a key picture and reads its size, scan type and rate from the
 * headers in front of the picture data. A switch on the codec picks one of three readers. The
 * H.264 and MPEG-2 readers walk the start codes with a shared visitor that stops at the first
 * slice or picture header, while the MPEG-4 one relies on library searches. No state outlives a
 * call.
 */
#include "streamsvr/packetisation/PictureHeaders.h"

#include "mediabase/H264Headers.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

/// Calls `visit(unit)` with all that follows each start code, until it answers false. So the bulk of a picture, behind
/// its headers, is never searched.
template <class Visitor>
void forEachHeader(ByteView picture, Visitor visit)
{
    // Once no start code is left, the sum lands past the end and the loop stops, so `visit` never
    // gets an empty unit.
    size_t at = findStartCode(picture) + kShortStartCode.size();
    while (at < picture.size() && visit(picture.subspan(at)))
        at = findStartCode(picture, at) + kShortStartCode.size();
}

PictureHeaders readH264(ByteView picture)
{
    ByteView sps;
    uint8_t type = 0;
    // `type` outlives the walk: after SPS, PPS and an IDR slice it holds the slice's type. With no
    // slice at all it holds that of the last unit, and the picture counts as predicted.
    forEachHeader(picture, [&](ByteView unit) {
        type = h264NalType(unit.front());
        // The first SPS wins, cut off where the next unit starts.
        if (type == H264Nal::kSps && sps.empty())
            sps = unit.first(findStartCode(unit));
        return !H264Nal::isSlice(type);
    });
    if (type != H264Nal::kIdrSlice)
        return {};
    const H264Sps format = parseH264Sps(sps).value_or(H264Sps{});
    return {FrameKind::kKey, format.width, format.height, format.frameMbsOnly};
}

PictureHeaders readMpeg4(ByteView picture)
{
    if (findMpeg4VopType(picture) != Mpeg4VopType::I)
        return {};
    const Mpeg4Vol layer = findMpeg4Vol(picture).value_or(Mpeg4Vol{});
    return {FrameKind::kKey, layer.width, layer.height};
}

PictureHeaders readMpeg2(ByteView picture)
{
    constexpr int kRateOfUnknownCode = 25;

    PictureHeaders headers;
    forEachHeader(picture, [&](ByteView unit) {
        if (unit.front() == Mpeg2Code::kSequenceHeader) {
            const Mpeg2SequenceHeader sequence = parseMpeg2SequenceHeader(unit.subspan(1));
            // A rate code that is set but gave no rate counts as 25; a code of 0 leaves the rate
            // at 0.
            const bool unknownRate = sequence.frameRate == 0 && sequence.frameRateCode != 0;
            headers = {FrameKind::kKey, sequence.width, sequence.height, true,
                       unknownRate ? kRateOfUnknownCode : sequence.frameRate};
        } else if (unit.front() == Mpeg2Code::kPicture) {
            // The picture header comes after the sequence header and has the last word on the
            // kind, while size and rate stay.
            const PictureKind kind = parseMpeg2PictureKind(unit.subspan(1));
            if (kind == PictureKind::I)
                headers.kind = FrameKind::kKey;
            else
                headers.kind = kind == PictureKind::B ? FrameKind::kBidirectional : FrameKind::kPredicted;
        }
        return unit.front() != Mpeg2Code::kPicture;
    });
    return headers;
}

} // namespace

std::optional<PictureHeaders> readPictureHeaders(MuxCodec codec, ByteView picture)
{
    switch (codec) {
    case MuxCodec::H264:
        return readH264(picture);
    case MuxCodec::Mpeg4:
        return readMpeg4(picture);
    case MuxCodec::Mpeg2Video:
        return readMpeg2(picture);
    default:
        return std::nullopt;
    }
}

} // namespace Zarvo::StreamSvr
