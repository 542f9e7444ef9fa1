// Readers of the H.264 sequence parameter set and slice header (ITU-T H.264, 7.3.2.1 and 7.3.3).
// Each takes one NAL unit from its header byte on, still escaped. They keep no state: any thread may call them.
#pragma once

#include "mediabase/Bytes.h"
#include "mediabase/PictureKind.h"
#include "mediabase/PixelAspect.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Zarvo::MediaBase {

namespace H264Nal {
constexpr int kSlice = 1;
constexpr int kIdrSlice = 5;
constexpr int kSei = 6;
constexpr int kSps = 7;
constexpr int kPps = 8;
constexpr int kAccessUnitDelimiter = 9;
constexpr int kEndOfSequence = 10;
constexpr int kEndOfStream = 11;
constexpr int kFiller = 12;
constexpr int kSubsetSps = 15;
constexpr int kScalableSlice = 20;
// H.264 leaves 24 to 29 open; RTP takes them for the units that aggregate and fragment others.
constexpr int kStapA = 24;
constexpr int kFuA = 28;

constexpr bool isSlice(int type)
{
    return type == kSlice || type == kIdrSlice;
}
} // namespace H264Nal

/// The access unit delimiter, start code and all, that transport streams want before each H.264 picture. Its picture
/// type allows every kind of slice, so it is true of any picture.
inline constexpr std::array<uint8_t, 6> kH264DelimiterUnit = {0, 0, 0, 1, H264Nal::kAccessUnitDelimiter, 0xF0};

struct H264Sps {
    int profileIdc = 0;
    int levelIdc = 0;
    int chromaFormatIdc = 1;
    bool separateColourPlanes = false;
    int log2MaxFrameNum = 4;
    int pictureOrderCountType = 0;
    int log2MaxPictureOrderCountLsb = 4; ///< Of type 0.
    bool frameMbsOnly = true;
    int codedWidth = 0; ///< Whole macroblocks, both fields: 1920 x 1088.
    int codedHeight = 0;
    int width = 0; ///< After cropping: 1920 x 1080.
    int height = 0;
    int frameRate = 0;     ///< Rounded down; 0 without timing information.
    int frameDuration = 0; ///< In ticks of 90 kHz; 0 without timing information.
    int reorderFrames = 0; ///< How many pictures a decoder holds back to put them in order, where the VUI says.
    /// Where the VUI states it.
    PixelAspect pixelAspect;
    /// Where vui_parameters_present_flag stands, in bits of the unescaped payload.
    size_t vuiFlagBit = 0;
};

struct H264SliceHeader {
    uint32_t firstMbInSlice = 0;
    uint32_t sliceType = 0;
    PictureKind kind = PictureKind::Unknown; ///< Unknown for the switching types SP and SI.
    uint32_t frameNum = 0;
    PictureStructure structure = PictureStructure::Frame;
    bool idr = false;
    bool reference = false;                       ///< nal_ref_idc is not 0.
    std::optional<uint32_t> pictureOrderCountLsb; ///< Where the SPS's picture order count is of type 0.
};

/// Nothing if the unit ends before the picture size or breaks the standard's limits. A cut VUI only costs the rate.
std::optional<H264Sps> parseH264Sps(ByteView nalUnit);

/// Nothing if the unit ends before the slice type. Only `frameNum` and `structure` depend on `sps`.
std::optional<H264SliceHeader> parseH264SliceHeader(ByteView nalUnit, const H264Sps& sps = {});

} // namespace Zarvo::MediaBase
