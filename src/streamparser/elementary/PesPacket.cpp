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

std::optional<int32_t> pesFrameRate(ByteView packet, uint32_t& previousPts)
{
    const auto pts = pesPts(packet);
    if (!pts)
        return std::nullopt;
    const uint32_t previous = std::exchange(previousPts, *pts);
    if (previous == 0 || previous == *pts)
        return std::nullopt;
    const auto step = int32_t(*pts - previous);
    return step > 0 ? int32_t(kMpegTicksPerSecond / step) : 0;
}

} // namespace Zarvo::StreamParser
