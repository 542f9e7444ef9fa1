/*
 * Extracts picture format, block sizes, reordering and timing from an H.265 SPS, a few flags from
 * the PPS, and the slice type or picture order from slice headers. The SPS is walked field by
 * field up to its VUI, because variable-length codes leave no way to jump ahead. Slice headers
 * cannot be read alone: the PPS says which optional bits they hold, and the SPS gives the width of
 * the segment address and of the picture order count. A caller therefore parses both sets first
 * and passes in those that the slice refers to.
 */
#include "mediabase/H265Headers.h"

#include "mediabase/NalUnits.h"
#include "mediabase/SpsSyntax.h"

#include <array>
#include <bit>

namespace Zarvo::MediaBase {

namespace {

constexpr size_t kNalHeaderSize = 2;
constexpr int kMaxSubLayers = 7;
constexpr size_t kProfileBits = 88;
constexpr size_t kLevelBits = 8;

/// One pass over an SPS. Each step is false once the set has proved unusable.
class SpsParser {
public:
    explicit SpsParser(ByteView payload) : m_in(payload) {}

    // The first three steps decide whether the set is usable. What follows them only adds detail,
    // so a unit cut there still gives a result. An object serves for one call, as the reader is
    // used up afterwards.
    std::optional<HevcSpsInfo> parse()
    {
        if (!readLayers() || !readPictureFormat() || !readBlockSizes())
            return std::nullopt;
        skipCodingTools();
        skipReferencePictureSets();
        m_in.skip(2); // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
        // After a failure the position is merely the end of the payload, so 0 marks the place as
        // unknown.
        m_sps.vuiFlagBit = m_in.ok() ? m_in.position() : 0;
        if (m_in.flag())
            readVui();
        return m_sps;
    }

    const std::string& complaint() const { return m_complaint; }

private:
    // Returns false so that a check can report and give up in one statement. Messages accumulate:
    // a sub-layer that is too short leaves its own line, followed by the one from readLayers().
    bool refuse(const char* before, uint64_t value, const char* after)
    {
        m_complaint += before + std::to_string(value) + after;
        return false;
    }

    bool readLayers()
    {
        m_in.skip(4); // sps_video_parameter_set_id
        const uint32_t subLayersMinus1 = m_in.bits(3);
        // Three bits can hold 7, but the highest value accepted is 6, for seven sub-layers.
        if (subLayersMinus1 >= kMaxSubLayers)
            return refuse("sps max_sub_layers_minus1(", subLayersMinus1, ") out of range. \n");
        m_sps.maxSubLayers = static_cast<int>(subLayersMinus1) + 1;
        m_in.skip(1); // sps_temporal_id_nesting_flag
        return skipProfileTierLevel(subLayersMinus1) ||
               refuse("parse ptl failed for max_sub_layers_minus1(", subLayersMinus1, ")\n");
    }

    bool skipProfileTierLevel(uint32_t subLayers)
    {
        constexpr size_t kFlagBits = 16;
        // The 16 bits behind the general profile and level are demanded even if there are no
        // sub-layers and they are not read as flags.
        if (m_in.remaining() < kProfileBits + kLevelBits + kFlagBits)
            return false;
        m_in.skip(kProfileBits + kLevelBits);

        // The flags of all sub-layers come before the data of the first, in eight pairs whatever
        // the number of sub-layers.
        const uint32_t flags = subLayers > 0 ? m_in.bits(kFlagBits) : 0;
        for (uint32_t i = 0; i < subLayers; ++i) {
            // The pair's high bit announces a profile, its low bit a level. With flags of 0xC000,
            // sub-layer 0 has a shift of 14 and gets 3, so both are skipped.
            const uint32_t present = flags >> (kFlagBits - 2 * (i + 1));
            m_in.skip(present & 2 ? kProfileBits : 0);
            if (!m_in.ok())
                return refuse("PTL information for sublayer ", i, " too short\n");
            m_in.skip(present & 1 ? kLevelBits : 0);
            if (!m_in.ok())
                return refuse("PTL information for getting sublayer level is too short: ", i, "\n");
        }
        return true;
    }

    bool readPictureFormat()
    {
        constexpr int kChroma444 = 3;

        readBoundedUe(m_in, 31); // sps_seq_parameter_set_id
        m_sps.chromaFormatIdc = readBoundedUe(m_in, kChroma444);
        m_sps.separateColourPlanes = m_sps.chromaFormatIdc == kChroma444 && m_in.flag();
        // H.265 states the size in luma samples, not in blocks, so nothing is multiplied here.
        m_sps.width = m_sps.codedWidth = readBoundedUe(m_in, kMaxPictureSide);
        m_sps.height = m_sps.codedHeight = readBoundedUe(m_in, kMaxPictureSide);
        // Factor 1, as H.265 has no field-dependent cropping units.
        applyCropping(m_in, m_sps.chromaFormatIdc, 1, m_sps.width, m_sps.height);
        m_sps.bitDepthLuma = readBoundedUe(m_in, 8) + 8;
        m_in.ue(); // bit_depth_chroma_minus8
        m_sps.log2MaxPicOrderCntLsb = readBoundedUe(m_in, 12) + 4;
        // Sub-layer ordering: decoders keep to that of the highest sub-layer, which comes last.
        constexpr uint32_t kMostReorderPictures = 16;
        // If the flag is 0, the stream holds a single entry, for the highest sub-layer. With three
        // sub-layers the loop then starts at 2 and runs once; otherwise it runs from 0 and the
        // last entry overwrites the earlier ones.
        for (int layer = m_in.flag() ? 0 : m_sps.maxSubLayers - 1; layer < m_sps.maxSubLayers; ++layer) {
            m_in.ue(); // sps_max_dec_pic_buffering_minus1
            const uint32_t reorder = m_in.ue();
            m_in.ue(); // sps_max_latency_increase_plus1
            m_sps.reorderPictures = reorder <= kMostReorderPictures ? static_cast<int>(reorder) : 0;
        }
        return m_in.ok();
    }

    bool readBlockSizes()
    {
        constexpr uint64_t kLog2Limit = 31;

        // Widened before the addition, since a code close to 2^32 plus 3 would wrap round to a
        // small, plausible size.
        const uint64_t log2Min = uint64_t{m_in.ue()} + 3;
        if (log2Min >= kLog2Limit)
            return refuse("parse failed for log2_min_luma_coding_block_size(", log2Min, ")\n");
        const uint64_t log2Diff = m_in.ue();
        if (log2Diff >= kLog2Limit)
            return refuse("parse failed for log2_diff_max_min_coding_block_size(", log2Diff, ")\n");

        m_sps.log2MinCodingBlockSize = static_cast<int>(log2Min);
        m_sps.log2DiffMaxMinCodingBlockSize = static_cast<int>(log2Diff);
        m_sps.log2CtbSize = static_cast<int>(log2Min + log2Diff);
        // Both logarithms are at most 30, so the shift can reach 60 and needs 64 bits.
        const int64_t ctbSize = int64_t{1} << m_sps.log2CtbSize;
        // Rounded up, because a partly filled block at the edge counts as a whole one: 1920 x 1080
        // with blocks of 64 gives 30 x 17.
        m_sps.widthInCtbs = static_cast<int>((m_sps.codedWidth + ctbSize - 1) / ctbSize);
        m_sps.heightInCtbs = static_cast<int>((m_sps.codedHeight + ctbSize - 1) / ctbSize);
        // Running out of data ends the parse without a complaint, so an empty complaint does not
        // mean success.
        return m_in.ok();
    }

    void skipCodingTools()
    {
        skipUes(m_in, 4); // transform block sizes and depths
        // Two flags in a row: lists are enabled, and lists are present. The second is in the
        // stream only if the first is set.
        if (m_in.flag()) {
            if (m_in.flag())
                skipScalingLists();
        }
        m_in.skip(2); // amp_enabled_flag, sample_adaptive_offset_enabled_flag
        if (m_in.flag()) {
            m_in.skip(8);     // PCM bit depths
            skipUes(m_in, 2); // PCM block sizes
            m_in.skip(1);     // pcm_loop_filter_disabled_flag
        }
    }

    void skipScalingLists()
    {
        // For each block size: how many lists it has, and how many values each holds, the DC one included.
        constexpr std::pair<int, int> kLists[] = {{6, 16}, {6, 64}, {6, 65}, {2, 65}};
        // A list whose flag is 0 is copied from another and holds just one code, naming the
        // source. The signed values can be skipped as unsigned codes, which take up the same bits.
        for (const auto& [lists, values] : kLists) {
            for (int i = 0; i < lists; ++i)
                skipUes(m_in, m_in.flag() ? values : 1);
        }
    }

    void skipReferencePictureSets()
    {
        const int shortTermSets = readBoundedUe(m_in, 64);
        int pictures = 0;
        // The first set has no prediction flag, as there is nothing before it to predict from.
        // `pictures` carries each set's size to the next, and a wrong count would shift everything
        // behind it.
        for (int i = 0; i < shortTermSets; ++i)
            pictures = i > 0 && m_in.flag() ? skipPredictedSet(pictures) : skipExplicitSet();

        const int longTermPictures = m_in.flag() ? readBoundedUe(m_in, 32) : 0;
        // Each entry is a picture order count of the SPS's width and one flag for its use.
        for (int i = 0; i < longTermPictures; ++i)
            m_in.skip(m_sps.log2MaxPicOrderCntLsb + 1);
    }

    /// Both return how many pictures the set holds, which the next one is predicted from.
    int skipExplicitSet()
    {
        const int before = readBoundedUe(m_in, 16);
        const int pictures = before + readBoundedUe(m_in, 16);
        for (int i = 0; i < pictures; ++i) {
            m_in.ue();    // delta_poc_minus1
            m_in.skip(1); // used_by_curr_pic_flag
        }
        return pictures;
    }

    int skipPredictedSet(int previousPictures)
    {
        m_in.skip(1); // delta_rps_sign
        m_in.ue();    // abs_delta_rps_minus1
        int pictures = 0;
        // One round more than the previous set has pictures, as that set's own picture is a
        // candidate too.
        for (int i = 0; i <= previousPictures; ++i) {
            const bool usedByCurrent = m_in.flag();
            // The second flag is in the stream only if the first is 0. With two previous pictures,
            // the bits 1, 01, 00 make three rounds and a set of two.
            pictures += usedByCurrent || m_in.flag();
        }
        return pictures;
    }

    void readVui()
    {
        m_sps.pixelAspect = readVuiPictureFormat(m_in);
        m_in.skip(3); // neutral chroma, field sequence and frame-field flags
        if (m_in.flag())
            skipUes(m_in, 4); // default display window
        if (m_in.flag()) {
            const VideoTiming timing = readVideoTiming(m_in, 1);
            m_sps.frameRate = timing.frameRate;
            m_sps.frameDuration = timing.frameDuration;
        }
    }

    // Borrows the payload given to the constructor, which must outlive the parser.
    BitReader m_in;
    HevcSpsInfo m_sps;
    std::string m_complaint;
};

/// False for a dependent segment, which has no type of its own, and for an address outside the picture.
bool skipSegmentAddress(BitReader& in, const HevcSpsInfo& sps, const HevcPpsInfo& pps)
{
    const bool dependent = pps.dependentSliceSegmentsEnabled && in.flag();
    // A count of 0 is ruled out before 1 is subtracted from it below, where it would wrap. For 510
    // blocks the address takes bit_width(509) = 9 bits; for a single block it takes none. A read
    // past the end gives address 0 and passes, so the caller still has to ask ok().
    const auto ctbCount = static_cast<uint32_t>(sps.widthInCtbs * sps.heightInCtbs);
    return !dependent && ctbCount > 0 && in.bits(std::bit_width(ctbCount - 1)) < ctbCount;
}

} // namespace

std::optional<HevcSpsInfo> parseH265Sps(ByteView nalUnit, std::string* complaint)
{
    const Bytes payload = nalPayload(nalUnit, kNalHeaderSize);
    SpsParser parser(payload);
    const auto sps = parser.parse();
    // Assigned on success too, which clears whatever the string held.
    if (complaint)
        *complaint = parser.complaint();
    return sps;
}

// Reads only the start of the set, up to the fields that the slice header readers need.
std::optional<HevcPpsInfo> parseH265Pps(ByteView nalUnit)
{
    const Bytes payload = nalPayload(nalUnit, kNalHeaderSize, kSliceHeaderBytes);
    BitReader in(payload);
    HevcPpsInfo pps;
    skipUes(in, 2); // its own id and its SPS's
    pps.dependentSliceSegmentsEnabled = in.flag();
    pps.outputFlagPresent = in.flag();
    pps.numExtraSliceHeaderBits = static_cast<int>(in.bits(3));
    return in.ok() ? std::optional(pps) : std::nullopt;
}

PictureKind parseH265SliceKind(ByteView nalUnit, const HevcSpsInfo& sps, const HevcPpsInfo& pps)
{
    // Indexed by slice_type in H.265's order, where 0 is B and 1 is P.
    constexpr std::array kKinds = {PictureKind::B, PictureKind::P, PictureKind::I};

    if (nalUnit.empty() || h265NalType(nalUnit[0]) > H265Nal::kLastRandomAccessSlice)
        return PictureKind::Unknown;
    const Bytes payload = nalPayload(nalUnit, kNalHeaderSize, kSliceHeaderBytes);
    BitReader in(payload);
    const bool firstSegment = in.flag();
    // Only random access types carry this flag; the check above has already excluded the types
    // beyond them.
    if (h265NalType(nalUnit[0]) >= H265Nal::kFirstRandomAccessSlice)
        in.skip(1);         // no_output_of_prior_pics_flag
    readBoundedUe(in, 255); // slice_pic_parameter_set_id
    // The address comes before the extra bits and the type, so it must be consumed first. The
    // first segment has none.
    if (!firstSegment && !skipSegmentAddress(in, sps, pps))
        return PictureKind::Unknown;
    in.skip(pps.numExtraSliceHeaderBits);
    const int sliceType = readBoundedUe(in, kKinds.size() - 1);
    // The table is consulted only if each read succeeded.
    return in.ok() ? kKinds[sliceType] : PictureKind::Unknown;
}

// Answers for the first segment of a picture only, which has no address to step over; further
// segments give nothing.
std::optional<HevcPictureOrder> parseH265PictureOrder(ByteView nalUnit, const HevcSpsInfo& sps, const HevcPpsInfo& pps)
{
    constexpr int kIdrWithLeading = 19;
    constexpr int kIdrAlone = 20;

    if (nalUnit.size() < kNalHeaderSize || !H265Nal::isSlice(h265NalType(nalUnit[0])))
        return std::nullopt;
    // The size check above covers the second header byte, whose low three bits hold the temporal
    // id plus 1: 0x01 means layer 0.
    HevcPictureOrder order{.nalType = h265NalType(nalUnit[0]), .temporalId = (nalUnit[1] & 0x07) - 1};
    const Bytes payload = nalPayload(nalUnit, kNalHeaderSize, kSliceHeaderBytes);
    BitReader in(payload);
    if (!in.flag()) // first_slice_segment_in_pic_flag
        return std::nullopt;
    if (order.nalType >= H265Nal::kFirstRandomAccessSlice)
        in.skip(1);        // no_output_of_prior_pics_flag
    readBoundedUe(in, 63); // slice_pic_parameter_set_id
    in.skip(pps.numExtraSliceHeaderBits);
    in.ue(); // slice_type
    // Both optional fields stand between the slice type and the picture order count, so missing
    // either would misplace the count.
    if (pps.outputFlagPresent)
        in.skip(1); // pic_output_flag
    if (sps.separateColourPlanes)
        in.skip(2); // colour_plane_id
    // IDR slices do not carry the field, and the order keeps its default.
    if (order.nalType != kIdrWithLeading && order.nalType != kIdrAlone)
        order.pictureOrderCountLsb = in.bits(sps.log2MaxPicOrderCntLsb);
    return in.ok() ? std::optional(order) : std::nullopt;
}

} // namespace Zarvo::MediaBase
