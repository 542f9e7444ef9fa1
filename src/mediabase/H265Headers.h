// Readers of the H.265 parameter sets and slice segment header (ITU-T H.265, 7.3.2.2, 7.3.2.3 and 7.3.6).
// Each takes one NAL unit from its two header bytes on, still escaped. They keep no state: any thread may call them.
#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/PictureKind.h"
#include "mediabase/PixelAspect.h"

#include <optional>
#include <string>

namespace Zarvo::MediaBase {

namespace H265Nal {
constexpr int kLastOrdinarySlice = 9;
constexpr int kFirstRandomAccessSlice = 16;
constexpr int kLastRandomAccessSlice = 21;
constexpr int kVps = 32;
constexpr int kSps = 33;
constexpr int kPps = 34;
constexpr int kAccessUnitDelimiter = 35;
constexpr int kPrefixSei = 39;

constexpr bool isSlice(int type)
{
    return type <= kLastOrdinarySlice || (type >= kFirstRandomAccessSlice && type <= kLastRandomAccessSlice);
}

constexpr bool isParameterSet(int type)
{
    return type >= kVps && type <= kPps;
}
} // namespace H265Nal

struct HevcSpsInfo {
    int chromaFormatIdc = 0;
    bool separateColourPlanes = false;
    int bitDepthLuma = 0;
    int log2MaxPicOrderCntLsb = 0;
    int maxSubLayers = 0;
    int log2MinCodingBlockSize = 0;
    int log2DiffMaxMinCodingBlockSize = 0;
    int log2CtbSize = 0;
    int codedWidth = 0; ///< pic_width_in_luma_samples
    int codedHeight = 0;
    int width = 0; ///< Inside the conformance window.
    int height = 0;
    int widthInCtbs = 0;
    int heightInCtbs = 0;
    int frameRate = 0;       ///< Rounded down; 0 without timing information.
    int frameDuration = 0;   ///< In ticks of 90 kHz; 0 without timing information.
    int reorderPictures = 0; ///< How many pictures a decoder holds back to put them in order.
    /// Where the VUI states it.
    PixelAspect pixelAspect;
    /// Where vui_parameters_present_flag stands, in bits of the unescaped payload.
    size_t vuiFlagBit = 0;
};

struct HevcPpsInfo {
    bool dependentSliceSegmentsEnabled = false;
    bool outputFlagPresent = false;
    int numExtraSliceHeaderBits = 0;
};

/// What a picture's first slice segment tells of the order in which pictures are shown.
struct HevcPictureOrder {
    int nalType = 0;
    int temporalId = 0;
    uint32_t pictureOrderCountLsb = 0; ///< 0 for an IDR picture, which has none.
};

/// Nothing if the unit ends before the coding block sizes or breaks the standard's limits; `complaint`, if given, then
/// receives the lines that say why. Damage further on only costs the frame rate.
std::optional<HevcSpsInfo> parseH265Sps(ByteView nalUnit, std::string* complaint = nullptr);

std::optional<HevcPpsInfo> parseH265Pps(ByteView nalUnit);

/// Unknown for a unit that is no picture data, a dependent segment and a damaged header. A picture's first segment
/// needs no `sps`.
PictureKind parseH265SliceKind(ByteView nalUnit, const HevcSpsInfo& sps, const HevcPpsInfo& pps);

/// Nothing for a unit that is not a picture's first slice segment, or is cut before its picture order count.
std::optional<HevcPictureOrder> parseH265PictureOrder(ByteView nalUnit, const HevcSpsInfo& sps, const HevcPpsInfo& pps);

} // namespace Zarvo::MediaBase
