/*
 * Cuts streams of start-coded units into the parts a container stores: H.264 units behind
 * four-byte lengths, an AVC configuration record from one SPS and one PPS, and an MPEG-4 key
 * frame's headers apart from its picture. The extracted views point into the caller's bytes, which
 * must outlive them.
 */
#include "streampackage/AnnexB.h"

#include "mediabase/H264Headers.h"
#include "mediabase/NalUnits.h"

namespace Zarvo::StreamPackage {

namespace {

ByteView firstUnitOfType(ByteView source, int type)
{
    MediaBase::NalReader units(source);
    while (const auto unit = units.next()) {
        // A first match over 65535 bytes yields an empty view, since the record holds sizes in 16
        // bits.
        if (MediaBase::h264NalType(unit->front()) == type)
            return unit->size() <= UINT16_MAX ? *unit : ByteView();
    }
    return {};
}

} // namespace

void annexBToLengthPrefixed(ByteView source, MediaBase::ByteWriter& out)
{
    MediaBase::NalReader units(source);
    while (const auto unit = units.next()) {
        out.be32(static_cast<uint32_t>(unit->size()));
        out.bytes(*unit);
    }
}

ByteView extractSps(ByteView source)
{
    return firstUnitOfType(source, MediaBase::H264Nal::kSps);
}

ByteView extractPps(ByteView source)
{
    return firstUnitOfType(source, MediaBase::H264Nal::kPps);
}

void writeAvcDecoderConfiguration(MediaBase::ByteWriter& out, ByteView sps, ByteView pps)
{
    static constexpr std::array<uint8_t, 3> kMainProfileLevel3 = {77, 64, 30};
    out.u8(1); // configurationVersion
    out.bytes(sps.size() > 3 ? sps.subspan(1, 3) : ByteView(kMainProfileLevel3));
    out.u8(0xFF); // four-byte NAL unit lengths
    // The low five bits count the SPS: 0xE1 says one, 0xE0 none.
    out.u8(sps.empty() ? 0xE0 : 0xE1);
    out.be16(static_cast<uint16_t>(sps.size()));
    out.bytes(sps);
    out.u8(pps.empty() ? 0 : 1);
    out.be16(static_cast<uint16_t>(pps.size()));
    out.bytes(pps);
}

Mpeg4KeyFrame splitMpeg4KeyFrame(ByteView frame, std::initializer_list<uint8_t> opening,
                                 std::initializer_list<uint8_t> closing)
{
    using MediaBase::nextStartCode;
    std::optional<size_t> begin;
    for (auto start = nextStartCode(frame); start; start = nextStartCode(frame, start->codePosition())) {
        // With an opening code at 4 and the next closing one at 20, the first part is bytes 4 to
        // 19 and the picture starts at 20; bytes before 4 go in neither.
        if (!begin && std::ranges::count(opening, start->code) != 0)
            begin = start->position;
        else if (begin && std::ranges::count(closing, start->code) != 0)
            return {frame.first(start->position).subspan(*begin), frame.subspan(start->position)};
    }
    return {.picture = frame};
}

} // namespace Zarvo::StreamPackage
