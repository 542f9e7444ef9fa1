/*
 * Cuts H.265 frames into RTP payloads and rebuilds them, learning the picture kind and format on
 * the way. Cutting leaves the walk over the units to cutNalUnits and supplies the slice test and
 * the fragmenting. Assembly feeds each payload to a CH265Frame, whose visit looks at the units.
 * Parsed SPS and PPS stay in the track, so slices of later frames can be read without new ones,
 * provided the same track is passed each time.
 */
#include "streamsvr/packetisation/payload/H265.h"

#include "infra/Print.h"
#include "mediabase/ByteReader.h"
#include "mediabase/H265Headers.h"
#include "mediabase/NalUnits.h"
#include "streamsvr/packetisation/payload/NalPayload.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

using H265Nal::kPps;
using H265Nal::kPrefixSei;
using H265Nal::kSps;
using H265Nal::kVps;

constexpr uint8_t kLastPlainSlice = 12;
constexpr uint8_t kIdrWithLeading = 19;
constexpr uint8_t kCleanRandomAccess = 21;
constexpr uint8_t kEndOfSequence = 36;
constexpr uint8_t kEndOfStream = 37;
constexpr uint8_t kSuffixSei = 40;
constexpr uint8_t kAggregation = 48;
constexpr uint8_t kFragment = 49;

constexpr size_t kNalHeaderSize = 2;
constexpr size_t kFuHeadersSize = 3;
constexpr uint8_t kFuType = 0x3F;

bool isSlice(uint8_t firstByte)
{
    const uint8_t type = h265NalType(firstByte);
    return type <= kLastPlainSlice || (type >= kIdrWithLeading && type <= kCleanRandomAccess);
}

// Puts another type into the first header byte, where it fills the six bits between the forbidden
// bit and the top bit of the layer id. Type 19 alone is 0x26; with type 49 it becomes 0x62.
uint8_t withType(uint8_t firstByte, uint8_t type)
{
    constexpr uint8_t kForbiddenAndLayer = 0x81;
    return (firstByte & kForbiddenAndLayer) | type << 1;
}

// Replaces the two-byte unit header with three bytes: the same header with the fragment type, and
// an FU header that holds the real type in its low six bits. Pieces are three bytes shorter than
// the limit for this.
void fragment(ByteView unit, StmpNodeList& out)
{
    addPieces(unit.subspan(kNalHeaderSize), kMaxRtpPayload - kFuHeadersSize, out,
              [&](StmpNode& node, size_t offset, bool isLast) {
                  const uint8_t fuHeader = fuFlags(offset, isLast) | h265NalType(unit[0]);
                  node.subHeader.append({withType(unit[0], kFragment), unit[1], fuHeader});
              });
}

// Collects the units of one frame. Its views and findings last for one assemble call, while parsed
// parameter sets go to the track and outlive it.
class CH265Frame final : public CNalCollector {
public:
    CH265Frame(StmpNodeList& out, StmpTrack& track) : CNalCollector(out, isSlice), m_track(track) {}

    StmpResult assemble(StmpPackets packets)
    {
        for (const RtpPacket& packet : packets) {
            if (const StmpResult result = addPacket(packet.payload); failed(result))
                return result;
        }
        m_track.cache.keyFrame = m_kind == PictureKind::I;
        if (m_track.cache.keyFrame)
            completeKeyFrame({m_vps, m_sps, m_pps}, m_track.cache);

        if (m_kind != PictureKind::Unknown)
            return StmpResult::Frame;
        // With no readable slice, the last unit seen names the kind of the frame.
        if (m_lastType >= kVps && m_lastType <= kPps)
            return StmpResult::OnlyParameterSets;
        return m_lastType == kPrefixSei || m_lastType == kSuffixSei ? StmpResult::OnlySei : StmpResult::UnknownKind;
    }

private:
    StmpResult addPacket(ByteView payload)
    {
        const uint8_t type = h265NalType(payload.front());
        const bool headerAlone = type == kEndOfSequence || type == kEndOfStream;
        // The two end units may be a header alone, so two bytes are enough for them. Others need
        // three, which also lets the FU header be read below.
        if (payload.size() < kNalHeaderSize + (headerAlone ? 0 : 1))
            return StmpResult::Malformed;

        if (type <= kSuffixSei) {
            addUnit(payload);
        } else if (type == kAggregation) {
            if (!addAggregate(payload.subspan(kNalHeaderSize), kNalHeaderSize))
                return StmpResult::Malformed;
        } else if (type != kFragment) {
            // Types 41 to 47 and those from 50 up end here, so the last branch sees fragments
            // only.
            return StmpResult::UnsupportedUnit;
        } else if (!addFragmentedStartCode(payload)) {
            const uint8_t fuHeader = payload[kNalHeaderSize];
            // Rebuilds the unit's own header: the type comes from the FU header, the layer and
            // temporal id from the packet.
            const std::array nalHeader = {withType(payload[0], fuHeader & kFuType), payload[1]};
            addFragment(nalHeader, payload.subspan(kFuHeadersSize), fuHeader & kFuStart);
        }
        return StmpResult::Frame;
    }

    void visit(const NalUnit& unit) override
    {
        m_lastType = h265NalType(unit.bytes.front());
        // Parses with the sets the track holds at this moment, so an SPS or PPS must come before
        // the slices that need it. Once the kind is known, further slices are not parsed.
        if (m_kind == PictureKind::Unknown && isSlice(unit.bytes.front()))
            m_kind = parseH265SliceKind(unit.bytes, m_track.hevcSps, m_track.hevcPps);
        // The sets below must be complete to be kept or parsed.
        if (!unit.whole())
            return;

        if (m_lastType == kVps) {
            m_vps = unit.bytes;
        } else if (m_lastType == kSps) {
            m_sps = unit.bytes;
            readSps();
        } else if (m_lastType == kPps) {
            m_pps = unit.bytes;
            // A PPS that does not parse leaves the former one in force.
            m_track.hevcPps = parseH265Pps(m_pps).value_or(m_track.hevcPps);
        }
    }

    // A failed parse changes neither the track's SPS nor the cached format, and is logged only if
    // the parser gave a reason.
    void readSps()
    {
        std::string complaint;
        if (const auto sps = parseH265Sps(m_sps, &complaint)) {
            m_track.hevcSps = *sps;
            m_track.cache.width = sps->width;
            m_track.cache.height = sps->height;
            m_track.cache.frameRate = sps->frameRate;
        } else if (!complaint.empty()) {
            Infra::printWarn("%s", complaint.c_str());
        }
    }

    StmpTrack& m_track;
    ByteView m_vps;
    ByteView m_sps;
    ByteView m_pps;
    PictureKind m_kind = PictureKind::Unknown;
    uint8_t m_lastType = 0;
};

} // namespace

void zarvo_stmp_RtpCutH265(const StmpFrame& frame, StmpNodeList& out)
{
    cutNalUnits(frame.data, isSlice, fragment, out);
}

StmpResult zarvo_stmp_RtpAssembleH265(StmpPackets packets, StmpTrack& track, StmpNodeList& out)
{
    return CH265Frame(out, track).assemble(packets);
}

// Tells whether a payload can begin a picture, by the unit it holds, the first unit of an
// aggregate, or the unit whose first fragment it is.
bool zarvo_stmp_RtpStartsH265(ByteView payload)
{
    constexpr uint8_t kFirstSegmentInPicture = 0x80;

    ByteReader in(payload);
    uint8_t header = in.u8();
    in.skip(1);
    if (h265NalType(header) == kAggregation) {
        in.skip(2); // size
        header = in.u8();
        in.skip(1);
    } else if (h265NalType(header) == kFragment) {
        const uint8_t fuHeader = in.u8();
        if (!(fuHeader & kFuStart))
            return false;
        // Gives the fragment its unit's type, so that the tests below work the same for all three
        // forms.
        header = withType(header, fuHeader & kFuType);
    }
    // The bit right behind the unit header is set in the first slice segment of a picture.
    if (isSlice(header))
        return (in.u8() & kFirstSegmentInPicture) != 0;
    // End units, filler and suffix SEI come behind the slices, so they do not begin a picture.
    return h265NalType(header) < kEndOfSequence || h265NalType(header) == kPrefixSei;
}

} // namespace Zarvo::StreamSvr
