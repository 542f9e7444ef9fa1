/*
 * Cuts H.264 frames into RTP payloads and rebuilds them, learning on the way whether a frame is a
 * key frame and what its picture format is. Cutting hands the frame to cutNalUnits with a test for
 * slices and a way to fragment large units. Assembly sends each payload through a CH264Frame,
 * which adds units by packet type and inspects them in visit. What it learns goes into the track's
 * cache, which later frames without parameter sets rely on.
 */
#include "streamsvr/packetisation/payload/H264.h"

#include "infra/Print.h"
#include "mediabase/ByteReader.h"
#include "mediabase/H264Headers.h"
#include "mediabase/NalFragments.h"
#include "mediabase/NalUnits.h"
#include "streamsvr/packetisation/payload/NalPayload.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;
using namespace H264Nal;

namespace {

constexpr size_t kNalHeaderSize = 1;
constexpr size_t kFuHeadersSize = 2;

bool isSlice(uint8_t firstByte)
{
    return H264Nal::isSlice(h264NalType(firstByte));
}

bool isSvcSlice(uint8_t firstByte)
{
    return isSlice(firstByte) || h264NalType(firstByte) == kScalableSlice;
}

// Drops the unit's header byte and spreads it over two others: the indicator, and the FU header
// whose low five bits hold the type. Pieces are two bytes shorter than the limit to leave room for
// them.
void fragment(ByteView unit, StmpNodeList& out)
{
    const uint8_t indicator = h264FuIndicator(unit.front());
    addPieces(unit.subspan(kNalHeaderSize), kMaxRtpPayload - kFuHeadersSize, out,
              [&](StmpNode& node, size_t offset, bool isLast) {
                  const uint8_t fuHeader = fuFlags(offset, isLast) | h264NalType(unit.front());
                  node.subHeader.append({indicator, fuHeader});
              });
}

// Gathers the units of one frame and judges them as they come. An object serves a single assemble
// call: its parameter sets are views, and its findings are not reset.
class CH264Frame final : public CNalCollector {
public:
    CH264Frame(StmpNodeList& out, bool svc) : CNalCollector(out, svc ? isSvcSlice : isSlice), m_svc(svc) {}

    StmpResult assemble(StmpPackets packets, StmpParamCache& cache)
    {
        for (const RtpPacket& packet : packets) {
            if (const StmpResult result = addPacket(packet.payload); failed(result))
                return result;
        }
        // A frame whose slices do not tell counts as no key frame. This is set before
        // readPictureFormat, which reads it.
        cache.keyFrame = m_isKey.value_or(false);
        if (cache.keyFrame)
            completeKeyFrame({m_sps, m_pps}, cache);
        // Without an SPS in the frame, the format is read only while the width is still unknown.
        if (!m_sps.empty() || cache.width == 0)
            readPictureFormat(cache);

        // Asks whether a slice has told, not what it told: a frame that is not key returns here
        // too.
        if (m_isKey)
            return StmpResult::Frame;
        // No slice told, so the last unit names the kind: SPS, PPS, then SEI gives OnlySei.
        if (m_lastType == kSps || m_lastType == kPps)
            return StmpResult::OnlyParameterSets;
        return m_lastType == kSei ? StmpResult::OnlySei : StmpResult::UnknownKind;
    }

private:
    StmpResult addPacket(ByteView payload)
    {
        const uint8_t type = h264NalType(payload.front());
        if (payload.size() <= kNalHeaderSize && type != kEndOfSequence && type != kEndOfStream)
            return StmpResult::Malformed;

        // A payload that begins with a start code has a first byte of 0, which reads as type 0.
        if (type == 0) {
            addAnnexB(payload);
        } else if (type < kStapA) {
            addUnit(payload);
        } else if (type == kStapA) {
            if (!addAggregate(payload.subspan(kNalHeaderSize), kNalHeaderSize))
                return StmpResult::Malformed;
        } else if (type != kFuA) {
            return StmpResult::UnsupportedUnit;
        } else if (!addFragmentedStartCode(payload)) {
            // The size check above leaves at least two bytes here, so the FU header can be read.
            const uint8_t fuHeader = payload[1];
            const uint8_t nalHeader = h264FragmentedUnitHeader(payload.front(), fuHeader);
            addFragment({&nalHeader, kNalHeaderSize}, payload.subspan(kFuHeadersSize), fuHeader & kFuStart);
        }
        return StmpResult::Frame;
    }

    void visit(const NalUnit& unit) override
    {
        // Kept for each unit, since assemble and the methods below go by it.
        m_lastType = h264NalType(unit.bytes.front());
        // A fragment holds only part of a parameter set, so it is not kept as one.
        if (unit.whole())
            noteParameterSet(unit);
        // The first slice that tells decides for the whole frame, even when it says no.
        if (m_isKey)
            return;
        m_isKey = isKey(unit);
        // Keeps the start of the deciding slice, cut to the capacity, because its header is parsed
        // again once the SPS is known.
        if (m_isKey)
            m_firstSlice.append(unit.bytes.first(std::min(unit.bytes.size(), StmpSubHeader::kCapacity)));
    }

    // The last set of a type wins. With SVC a subset SPS takes the same place as a plain one,
    // unless it came in an aggregate: then it is only warned about.
    void noteParameterSet(const NalUnit& unit)
    {
        const bool subsetSps = m_svc && m_lastType == kSubsetSps;
        if (subsetSps && unit.carriage == NalUnit::Carriage::Aggregated)
            Infra::printWarn("naltype = %d for svc is not supported \n", m_lastType);
        else if (subsetSps || m_lastType == kSps)
            m_sps = unit.bytes;
        else if (m_lastType == kPps)
            m_pps = unit.bytes;
    }

    /// Nothing for a unit that does not tell.
    std::optional<bool> isKey(const NalUnit& unit) const
    {
        if (m_lastType == kIdrSlice)
            return true;
        // A plain slice out of an aggregate counts as not key without being parsed.
        if (m_lastType == kSlice)
            return unit.carriage == NalUnit::Carriage::Aggregated ? false : isIntraSlice(unit.bytes);
        if (m_svc && m_lastType == kScalableSlice)
            return isScalableIdr(unit.bytes);
        return std::nullopt;
    }

    static std::optional<bool> isIntraSlice(ByteView slice)
    {
        constexpr uint32_t kSliceTypes = 5;
        constexpr uint32_t kIntra = 2;
        constexpr uint32_t kSwitchingIntra = 4;
        const auto header = parseH264SliceHeader(slice);
        if (!header || header->sliceType >= 2 * kSliceTypes)
            return std::nullopt;
        return header->sliceType % kSliceTypes == kIntra || header->sliceType % kSliceTypes == kSwitchingIntra;
    }

    // Reads the byte behind the NAL header, whose top bit marks the SVC extension and whose next
    // bit marks an IDR picture.
    static std::optional<bool> isScalableIdr(ByteView slice)
    {
        constexpr uint8_t kSvcExtensionFlag = 0x80;
        constexpr uint8_t kIdrFlag = 0x40;
        if (slice.size() <= kNalHeaderSize || !(slice[kNalHeaderSize] & kSvcExtensionFlag))
            return std::nullopt;
        return (slice[kNalHeaderSize] & kIdrFlag) != 0;
    }

    void readPictureFormat(StmpParamCache& cache) const
    {
        // Falls back to the first unit of the cached data. If that does not parse as an SPS, the
        // cache keeps its old format.
        const auto sps = parseH264Sps(m_sps.empty() ? NalReader(cache.data).next().value_or(ByteView()) : m_sps);
        if (!sps)
            return;
        cache.width = sps->width;
        cache.height = sps->height;
        cache.frameRate = sps->frameRate;
        cache.progressive = sps->frameMbsOnly;
        // An SPS that allows fields does not say how this picture is coded, so a key frame asks
        // its slice header. An unreadable header counts as not progressive.
        if (!sps->frameMbsOnly && cache.keyFrame) {
            const auto slice = parseH264SliceHeader(m_firstSlice.view(), *sps);
            cache.progressive = slice && slice->structure == PictureStructure::Frame;
        }
    }

    const bool m_svc;
    ByteView m_sps;
    ByteView m_pps;
    StmpSubHeader m_firstSlice;
    // Empty until a slice tells.
    std::optional<bool> m_isKey;
    uint8_t m_lastType = 0;
};

} // namespace

void zarvo_stmp_RtpCutH264(const StmpFrame& frame, StmpNodeList& out)
{
    cutNalUnits(frame.data, isSlice, fragment, out);
}

void zarvo_stmp_RtpCutH264Svc(const StmpFrame& frame, StmpNodeList& out)
{
    cutNalUnits(frame.data, isSvcSlice, fragment, out);
}

StmpResult zarvo_stmp_RtpAssembleH264(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    return CH264Frame(out, false).assemble(packets, track.cache);
}

StmpResult zarvo_stmp_RtpAssembleH264Svc(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    return CH264Frame(out, true).assemble(packets, track.cache);
}

// Judges from the first bytes whether a payload can begin a picture. An aggregate is judged by its
// first unit, and a fragment only if it is the first of its unit.
bool zarvo_stmp_RtpStartsH264(ByteView payload)
{
    ByteReader in(payload);
    uint8_t header = in.u8();
    if (h264NalType(header) == kStapA) {
        in.skip(2); // size
        header = in.u8();
    } else if (h264NalType(header) == kFuA) {
        // The FU header keeps the type in the same low five bits as a NAL header, so it can stand
        // in for one below.
        header = in.u8();
        if (!(header & kFuStart))
            return false;
    }
    // A slice begins with the number of its first macroblock in Exp-Golomb code, where 0 is a
    // single 1 bit.
    constexpr uint8_t kFirstMbIsZero = 0x80;
    const uint8_t type = h264NalType(header);
    if (isSlice(header))
        return (in.u8() & kFirstMbIsZero) != 0;
    // These types come behind the slices of a picture, so they do not begin one.
    const bool followsSlices = (type >= kEndOfSequence && type <= kFiller) || type == kScalableSlice;
    return !followsSlices;
}

} // namespace Zarvo::StreamSvr
