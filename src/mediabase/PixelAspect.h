// The shape of a picture's pixels, as the codecs' headers state it, and the rewriting of those headers where the
// container alone states it. Any thread may call these.
#pragma once

#include "mediabase/BitReader.h"
#include "mediabase/BitWriter.h"

#include <optional>

namespace Zarvo::MediaBase {

/// A pixel's width to its height, in lowest terms; 0 by 0 where nothing states it.
struct PixelAspect {
    uint32_t width = 0;
    uint32_t height = 0;

    bool stated() const { return width != 0 && height != 0; }
    /// Unstated pixels are taken for square ones, as players take them.
    bool square() const { return !stated() || width == height; }
    /// Whether both describe the same shape.
    bool sameShape(const PixelAspect& other) const;
    /// In lowest terms; unstated where either side is 0.
    static PixelAspect of(uint64_t width, uint64_t height);

    bool operator==(const PixelAspect&) const = default;
};

/// The aspect_ratio_idc of H.264 and H.265 (Table E-1) and what it means.
PixelAspect sampleAspectOfIdc(uint32_t idc);

/// Reads aspect_ratio_info_present_flag with what follows it.
PixelAspect readSampleAspect(BitReader& in);
/// Writes aspect_ratio_info_present_flag and the shape, by its index where the table has it. False where a side does
/// not fit 16 bits.
bool writeSampleAspect(BitWriter& out, PixelAspect aspect);

/// Where a header states another shape than the container's: the header that states the container's, all else bit for
/// bit as it was, behind the same start code byte or NAL header. Nothing where it already states that shape.
struct ReshapedHeader {
    bool carried = false; ///< The header states the shape now, as it was or rewritten.
    std::optional<Bytes> rewritten;
};

/// Of an H.264 SPS, from its NAL header on, still escaped.
ReshapedHeader reshapeH264Sps(ByteView nalUnit, PixelAspect aspect);
/// Of an H.265 SPS, from its NAL header on, still escaped.
ReshapedHeader reshapeH265Sps(ByteView nalUnit, PixelAspect aspect);
/// Of an MPEG-4 Visual video object layer, from its start code byte on, to the next start code.
ReshapedHeader reshapeMpeg4Vol(ByteView header, PixelAspect aspect);
/// Of an MPEG-2 sequence header, from its start code byte on, where a sequence extension follows it: its display aspect
/// has four values only. `displayExtension` tells that a sequence display extension follows too, whose size the
/// display aspect would then be of: such a header is left as it is.
ReshapedHeader reshapeMpeg2Sequence(ByteView header, PixelAspect aspect, bool displayExtension);
/// Of an MPEG-1 sequence header, from its start code byte on, where no sequence extension follows it: its pel aspect
/// states the shapes of 16:9 pictures of 720 by 576 and 720 by 480 pixels, and square ones.
ReshapedHeader reshapeMpeg1Sequence(ByteView header, PixelAspect aspect);

/// Puts 03 into each 00 00 that 00, 01, 02 or 03 follows, so that no start code appears inside a NAL unit.
Bytes addEmulationPrevention(ByteView raw);

} // namespace Zarvo::MediaBase
