#include "streamparser/elementary/PesPacket.h"

#include "mediabase/BitReader.h"
#include "mediabase/ByteReader.h"
#include "mediabase/Pes.h"

#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

PesPayload pesPayload(ByteView packet)
{
    constexpr size_t kPrefixSize = 6;

    ByteReader in(packet);
    in.skip(4); // start code, stream id
    const size_t length = in.be16();
    ByteReader body = in.sub(std::min(length, in.remaining()));
    body.skip(2); // flags
    body.skip(body.u8());
    return {kPrefixSize + length, body.rest()};
}

std::optional<uint32_t> pesPts(ByteView packet)
{
    BitReader in(packet);
    in.skip(56); // up to PTS_DTS_flags
    const bool present = in.flag();
    in.skip(7 + 8 + 4); // the other flags, PES_header_data_length, the PTS's prefix
    uint32_t pts = 0;
    for (const unsigned partBits : {3, 15, 15}) {
        const uint32_t part = in.bits(partBits);
        pts = pts << partBits | (in.flag() ? part : 0);
    }
    return present && in.ok() ? std::optional(pts) : std::nullopt;
}

std::optional<uint64_t> pesDts(ByteView packet)
{
    constexpr uint32_t kPtsAndDts = 3;

    BitReader in(packet);
    in.skip(56); // up to PTS_DTS_flags
    const bool both = in.bits(2) == kPtsAndDts;
    in.skip(6 + 8 + 40 + 4); // the other flags, PES_header_data_length, the PTS, the DTS's prefix
    uint64_t dts = 0;
    for (const unsigned partBits : {3, 15, 15}) {
        dts = dts << partBits | in.bits(partBits);
        in.skip(1); // marker_bit
    }
    return both && in.ok() ? std::optional(dts) : std::nullopt;
}

std::optional<uint32_t> halvedPts(ByteView packet)
{
    BitReader in(packet);
    in.skip(56); // up to PTS_DTS_flags
    const bool hasPts = in.flag();
    const bool hasDts = in.flag();
    in.skip(6);
    const bool fits = in.bits(8) >= (hasDts ? 10 : 5);
    in.skip(4);
    uint64_t pts = 0;
    for (const unsigned partBits : {3, 15, 15}) {
        pts = pts << partBits | in.bits(partBits);
        in.skip(1); // marker_bit
    }
    return hasPts && fits && in.ok() ? std::optional(uint32_t(pts >> 1)) : std::nullopt;
}

} // namespace Zarvo::StreamParser
