/*
 * Writes the headers of program stream packs and PES packets through a ByteWriter. writePesHeader
 * takes both of its length fields from PesHeader::size(), so the two must agree on what is
 * written: a dts counts only beside a pts. Payload bytes are counted in the length but not
 * written.
 */
#include "mediabase/Pes.h"

#include "mediabase/NalUnits.h"

namespace Zarvo::MediaBase {

namespace {

/// The start code, the stream id and the length itself, which the length does not count.
constexpr size_t kUncountedSize = 6;

constexpr uint8_t kHasPts = 0b10;
constexpr uint8_t kHasDts = 0b01;

} // namespace

size_t PesHeader::size() const
{
    return kPesFixedHeaderSize + (pts ? kPesTimestampSize : 0) + (pts && dts ? kPesTimestampSize : 0) + stuffing;
}

void writePesTimestamp(ByteWriter& out, uint8_t prefix, uint64_t ticks)
{
    // The 33 bits are split into 3, 15 and 15, each followed by a marker bit; the casts drop what
    // lies above. With prefix 2, 90000 ticks become 21 00 05 BF 21.
    out.u8(static_cast<uint8_t>(prefix << 4 | (ticks >> 30 & 7) << 1 | 1));
    out.be16(static_cast<uint16_t>(ticks >> 15 << 1 | 1));
    out.be16(static_cast<uint16_t>(ticks << 1 | 1));
}

void writePesHeader(ByteWriter& out, const PesHeader& header, size_t payloadSize)
{
    const size_t length = header.size() - kUncountedSize + payloadSize;
    const uint8_t times = header.pts ? kHasPts | (header.dts ? kHasDts : 0) : 0;

    out.bytes(kShortStartCode);
    out.u8(header.streamId);
    // With a pts alone the header adds 14 - 6 = 8, so payloads of up to 65527 bytes have their
    // length stated.
    out.be16(length > UINT16_MAX ? 0 : static_cast<uint16_t>(length));
    out.u8(header.flags);
    out.u8(times << 6);
    out.u8(static_cast<uint8_t>(header.size() - kPesFixedHeaderSize));
    if (header.pts) {
        // The flag bits double as the prefix: 2 for a lone pts, 3 for a pts that a dts follows.
        writePesTimestamp(out, times, *header.pts);
        if (header.dts)
            writePesTimestamp(out, kHasDts, *header.dts);
    }
    out.fill(header.stuffing, 0xFF);
}

void writePackHeader(ByteWriter& out, uint64_t ticks, uint32_t muxRate, uint8_t stuffing)
{
    constexpr uint8_t kReservedBits = 0xF8;

    // '01', the clock in parts of 3, 15 and 15 bits and an extension of 0, each followed by a marker bit.
    const uint64_t clock =
        0x4400'0400'0401 | (ticks >> 30 & 7) << 43 | (ticks >> 15 & 0x7FFF) << 27 | (ticks & 0x7FFF) << 11;
    out.be32(startCodeWord(StreamId::kPackHeader));
    out.be16(static_cast<uint16_t>(clock >> 32));
    out.be32(static_cast<uint32_t>(clock));
    out.be24(muxRate << 2 | 0b11);
    // The count has the three bits below the reserved ones, so stuffing must not exceed 7.
    out.u8(kReservedBits | stuffing);
    out.fill(stuffing, 0xFF);
}

} // namespace Zarvo::MediaBase
