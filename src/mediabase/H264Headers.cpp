/*
 * Reads an SPS or a slice header front to back from the unescaped payload. Most fields have a
 * variable length or depend on earlier ones, so even unwanted fields must be stepped over in their
 * exact order. The SPS supplies the field widths and the flags that decide what a slice header
 * contains, so it has to be the one that the slice refers to.
 */
#include "mediabase/H264Headers.h"

#include "mediabase/NalUnits.h"
#include "mediabase/SpsSyntax.h"

namespace Zarvo::MediaBase {

namespace {

constexpr size_t kNalHeaderSize = 1;
constexpr int kMacroblockSide = 16;
constexpr int kChroma444 = 3;

bool hasChromaFields(int profileIdc)
{
    constexpr int kScalableBaseline = 83;
    constexpr int kScalableHigh = 86;
    constexpr int kCavlc444 = 44;
    constexpr int kHigh = 100;
    return profileIdc >= kHigh || profileIdc == kScalableBaseline || profileIdc == kScalableHigh ||
           profileIdc == kCavlc444;
}

// The values are coded as differences, and the 8-bit sum wraps as the standard's modulo 256 does.
// A sum of 0 ends the list early: a first difference of -8 leaves no further codes to read. On a
// failed reader se() gives 0, and `size` still ends the loop.
void skipScalingList(BitReader& in, int size)
{
    uint8_t scale = 8;
    for (int i = 0; i < size && scale != 0; ++i)
        scale += static_cast<uint8_t>(in.se());
}

void readChromaFields(BitReader& in, H264Sps& sps)
{
    constexpr int kSmallListCount = 6;

    sps.chromaFormatIdc = readBoundedUe(in, kChroma444);
    // The flag is in the stream only for 4:4:4, so the short circuit also keeps the reader in
    // step.
    sps.separateColourPlanes = sps.chromaFormatIdc == kChroma444 && in.flag();
    skipUes(in, 2); // bit depths
    in.skip(1);     // qpprime_y_zero_transform_bypass_flag
    if (!in.flag())
        return;
    // Six 4x4 lists come first, then the 8x8 ones: six for 4:4:4, otherwise two.
    const int listCount = sps.chromaFormatIdc == kChroma444 ? 12 : 8;
    for (int i = 0; i < listCount; ++i) {
        if (in.flag())
            skipScalingList(in, i < kSmallListCount ? 16 : 64);
    }
}

void readPictureOrderCount(BitReader& in, H264Sps& sps)
{
    const int type = readBoundedUe(in, 2);
    sps.pictureOrderCountType = type;
    // Type 2 has no fields of its own.
    if (type == 0) {
        sps.log2MaxPictureOrderCountLsb = readBoundedUe(in, 12) + 4;
    } else if (type == 1) {
        in.skip(1);     // delta_pic_order_always_zero_flag
        skipUes(in, 2); // offsets for non-reference pictures and bottom fields
        // The inner call reads how many offsets follow. They are signed, but a signed code takes
        // up the same bits as an unsigned one.
        skipUes(in, readBoundedUe(in, 255));
    }
}

void readPictureSize(BitReader& in, H264Sps& sps)
{
    constexpr uint32_t kMaxMacroblocksMinus1 = kMaxPictureSide / kMacroblockSide - 1;

    const int widthInMbs = readBoundedUe(in, kMaxMacroblocksMinus1) + 1;
    const int heightInMapUnits = readBoundedUe(in, kMaxMacroblocksMinus1) + 1;
    sps.frameMbsOnly = in.flag();
    sps.width = sps.codedWidth = widthInMbs * kMacroblockSide;
    // Without frameMbsOnly a map unit spans two macroblock rows: 34 units give 34 * 16 * 2 = 1088
    // lines, as 68 do with it.
    sps.height = sps.codedHeight = heightInMapUnits * kMacroblockSide * (sps.frameMbsOnly ? 1 : 2);
}

PictureKind kindOfSlice(uint32_t sliceType)
{
    constexpr PictureKind kKinds[] = {PictureKind::P, PictureKind::B, PictureKind::I, PictureKind::Unknown,
                                      PictureKind::Unknown};
    // The second five say that all slices of the picture are alike.
    return sliceType < 2 * std::size(kKinds) ? kKinds[sliceType % std::size(kKinds)] : PictureKind::Unknown;
}

/// The rest of the VUI, after its timing: the HRD parameters are passed over to reach the bitstream restriction.
void readReorderFrames(BitReader& in, H264Sps& sps)
{
    constexpr uint32_t kMostCpbs = 32;
    constexpr int kMostReorderFrames = 16;

    bool hrd = false;
    for (int kind = 0; kind < 2; ++kind) { // NAL, then VCL
        if (!in.flag())
            continue;
        hrd = true;
        // A failed reader gives 0 here and so one CPB; the loop below then stops at its ok() test.
        const uint32_t cpbs = in.ue() + 1;
        if (cpbs > kMostCpbs)
            return;
        in.skip(8); // bit_rate_scale, cpb_size_scale
        for (uint32_t cpb = 0; cpb < cpbs && in.ok(); ++cpb) {
            skipUes(in, 2); // bit_rate_value_minus1, cpb_size_value_minus1
            in.skip(1);     // cbr_flag
        }
        in.skip(20); // the lengths of the delays and of the time offset
    }
    // This flag occurs once, even if both HRD sets are present.
    if (hrd)
        in.skip(1); // low_delay_hrd_flag
    in.skip(1);     // pic_struct_present_flag
    if (!in.flag() || !in.ok())
        return;
    in.skip(1);     // motion_vectors_over_pic_boundaries_flag
    skipUes(in, 4); // max_bytes_per_pic_denom, max_bits_per_mb_denom, log2 of the longest motion vectors
    // A missing or excessive value leaves reorderFrames at 0.
    const uint32_t reorder = in.ue();
    if (in.ok() && reorder <= kMostReorderFrames)
        sps.reorderFrames = static_cast<int>(reorder);
}

} // namespace

std::optional<H264Sps> parseH264Sps(ByteView nalUnit)
{
    // The reader only borrows these bytes, so the payload needs a variable that outlives it.
    const Bytes payload = nalPayload(nalUnit, kNalHeaderSize);
    BitReader in(payload);
    H264Sps sps;
    sps.profileIdc = static_cast<int>(in.bits(8));
    in.skip(8); // constraint flags
    sps.levelIdc = static_cast<int>(in.bits(8));
    in.ue(); // seq_parameter_set_id
    if (hasChromaFields(sps.profileIdc))
        readChromaFields(in, sps);
    sps.log2MaxFrameNum = readBoundedUe(in, 12) + 4;
    readPictureOrderCount(in, sps);
    in.ue();    // max_num_ref_frames
    in.skip(1); // gaps_in_frame_num_value_allowed_flag
    readPictureSize(in, sps);
    // The last point at which a short unit costs the whole set. Behind it a failed reader yields
    // zeros, so a missing VUI flag reads as "no VUI".
    if (!in.ok())
        return std::nullopt;

    in.skip(sps.frameMbsOnly ? 1 : 2); // mb_adaptive_frame_field_flag, direct_8x8_inference_flag
    // Where fields are allowed, H.264 counts vertical cropping in units twice as high.
    applyCropping(in, sps.chromaFormatIdc, sps.frameMbsOnly ? 1 : 2, sps.width, sps.height);
    sps.vuiFlagBit = in.position();
    if (in.flag()) {
        sps.pixelAspect = readVuiPictureFormat(in);
        if (in.flag()) {
            // H.264's clock ticks count fields, two to a frame; the H.265 reader passes 1.
            const VideoTiming timing = readVideoTiming(in, 2);
            sps.frameRate = timing.frameRate;
            sps.frameDuration = timing.frameDuration;
            in.skip(1); // fixed_frame_rate_flag
        }
        readReorderFrames(in, sps);
    }
    return sps;
}

std::optional<H264SliceHeader> parseH264SliceHeader(ByteView nalUnit, const H264Sps& sps)
{
    const Bytes payload = nalPayload(nalUnit, kNalHeaderSize, kSliceHeaderBytes);
    BitReader in(payload);
    H264SliceHeader slice;
    slice.firstMbInSlice = in.ue();
    slice.sliceType = in.ue();
    // The access to nalUnit[0] below relies on this return for units that are too short.
    if (!in.ok())
        return std::nullopt;

    slice.kind = kindOfSlice(slice.sliceType);
    in.ue(); // pic_parameter_set_id
    if (sps.separateColourPlanes)
        in.skip(2); // colour_plane_id
    // The width comes from the SPS, so with a default `sps` this takes 4 bits whatever the stream
    // uses.
    slice.frameNum = in.bits(sps.log2MaxFrameNum);
    if (!sps.frameMbsOnly && in.flag())
        slice.structure = in.flag() ? PictureStructure::BottomField : PictureStructure::TopField;
    slice.idr = h264NalType(nalUnit[0]) == H264Nal::kIdrSlice;
    // These two bits are nal_ref_idc: 0x65 is a reference, 0x01 is not.
    slice.reference = (nalUnit[0] & 0x60) != 0;
    if (slice.idr)
        in.ue(); // idr_pic_id
    if (sps.pictureOrderCountType == 0) {
        const uint32_t lsb = in.bits(sps.log2MaxPictureOrderCountLsb);
        // Left unset if the header was cut, so that a missing value is not mistaken for 0.
        if (in.ok())
            slice.pictureOrderCountLsb = lsb;
    }
    return slice;
}

} // namespace Zarvo::MediaBase
