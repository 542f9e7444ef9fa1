/*
 * Rewrites the headers inside a coded picture so that they state the pixel shape that the frame
 * carries. The picture is walked unit by unit; reshape() picks the rewriter for the codec and
 * unit, and the new headers are spliced between the untouched stretches of the picture. A frame
 * that needs no change is returned with its own payload.
 */
#include "streamconvertor/formats/PixelShape.h"

#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/PixelAspect.h"

namespace Zarvo::StreamConvertor {

using namespace MediaBase;
using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

/// Which of the extensions that follow a sequence header the picture holds.
struct Mpeg2Extensions {
    bool sequence = false; ///< Of MPEG-2: without it, MPEG-1, whose aspect code states the pixels' shape.
    bool display = false;
};

Mpeg2Extensions mpeg2ExtensionsOf(ByteView picture)
{
    // extension_start_code_identifier
    constexpr uint8_t kSequenceExtension = 1;
    constexpr uint8_t kSequenceDisplayExtension = 2;

    Mpeg2Extensions found;
    NalReader units(picture);
    for (auto unit = units.next(); unit; unit = units.next()) {
        // The identifier is the upper half of the byte after the code, so a unit needs two bytes:
        // 0x14 >> 4 gives 1, a sequence extension.
        if ((*unit)[0] != Mpeg2Code::kExtension || unit->size() < 2)
            continue;
        found.sequence = found.sequence || (*unit)[1] >> 4 == kSequenceExtension;
        found.display = found.display || (*unit)[1] >> 4 == kSequenceDisplayExtension;
    }
    return found;
}

/// What becomes of one header, unit by unit: the codec's headers that state the shape. Nothing for the other units.
std::optional<ReshapedHeader> reshape(EncodeType codec, ByteView unit, PixelAspect aspect, Mpeg2Extensions extensions)
{
    const uint8_t code = unit[0];
    if (StreamParser::isH264(codec) && h264NalType(code) == H264Nal::kSps)
        return reshapeH264Sps(unit, aspect);
    if (codec == EncodeType::Mpeg4 && code >= Mpeg4Code::kFirstLayer && code <= Mpeg4Code::kLastLayer)
        return reshapeMpeg4Vol(unit, aspect);
    // The extensions are units of their own after this header, so they cannot be seen from here
    // and must be gathered from the whole picture beforehand.
    if (codec == EncodeType::Mpeg2 && code == Mpeg2Code::kSequenceHeader)
        return extensions.sequence ? reshapeMpeg2Sequence(unit, aspect, extensions.display)
                                   : reshapeMpeg1Sequence(unit, aspect);
    if (codec == EncodeType::H265 && h265NalType(code) == H265Nal::kSps)
        return reshapeH265Sps(unit, aspect);
    return std::nullopt;
}

} // namespace

ParserFrameInfo CPixelShapeInHeaders::shaped(const ParserFrameInfo& frame)
{
    const auto aspect =
        PixelAspect::of(uint64_t(std::max(frame.pixelAspectWidth, 0)), uint64_t(std::max(frame.pixelAspectHeight, 0)));
    if (frame.frameType != StreamParser::FrameType::Video || aspect.square())
        return frame;

    const ByteView picture = frame.payloadBytes();
    const Mpeg2Extensions extensions =
        frame.encodeType == EncodeType::Mpeg2 ? mpeg2ExtensionsOf(picture) : Mpeg2Extensions{};
    Bytes bytes;
    size_t copied = 0;
    NalReader units(picture);
    for (auto unit = units.next(); unit; unit = units.next()) {
        const auto header = reshape(frame.encodeType, *unit, aspect, extensions);
        if (!header)
            continue;
        // Stays set once a header could not carry the shape, across frames too. It is noted before
        // the next test because such a header may come without a rewritten form.
        m_leftOut = m_leftOut || !header->carried;
        if (!header->rewritten)
            continue;
        // Units are views into the picture, so the pointer difference is an offset. With a 10-byte
        // header at offset 4 rewritten to 12 bytes, bytes 0 to 3 are copied, the 12 follow, and
        // copying resumes at 14.
        const size_t at = static_cast<size_t>(unit->data() - picture.data());
        append(bytes, picture.subspan(copied, at - copied));
        append(bytes, *header->rewritten);
        copied = at + unit->size();
    }
    // Still 0 only if no header was rewritten.
    if (copied == 0)
        return frame;
    append(bytes, picture.subspan(copied));
    // Replaced only after the last read of the picture; the next rewritten frame replaces these
    // bytes again.
    m_bytes = std::move(bytes);
    ParserFrameInfo copy = frame;
    copy.setPayload(m_bytes);
    return copy;
}

} // namespace Zarvo::StreamConvertor
