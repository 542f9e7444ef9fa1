#pragma once

#include "mediabase/ByteReader.h"

#include <stdexcept>

namespace Zarvo::Test {

struct PesPacket {
    int64_t pts = -1;
    size_t size = 0; ///< With the header.
    Bytes payload;
};

/// The packets of one stream of an MPEG-2 program stream. Throws unless the lengths of all its parts add up.
inline std::vector<PesPacket> pesPacketsOf(ByteView stream, uint8_t streamId)
{
    std::vector<PesPacket> packets;
    for (MediaBase::ByteReader in(stream); !in.atEnd();) {
        const bool synchronised = in.be24() == 1;
        const uint8_t id = in.u8();
        in.skip(id == 0xBA ? 9 : 0);
        MediaBase::ByteReader body = in.sub(id == 0xBA ? in.u8() & 7 : in.be16());
        if (!synchronised || !in.ok())
            throw std::runtime_error("not a program stream");
        if (id != streamId)
            continue;

        PesPacket& packet = packets.emplace_back(PesPacket{.size = 6 + body.remaining()});
        const bool hasPts = body.be16() & 0x80;
        MediaBase::ByteReader fields = body.sub(body.u8());
        if (hasPts) {
            packet.pts = fields.u8() >> 1 & 7;
            packet.pts = packet.pts << 15 | fields.be16() >> 1;
            packet.pts = packet.pts << 15 | fields.be16() >> 1;
        }
        packet.payload = copyOf(body.rest());
    }
    return packets;
}

inline Bytes payloadsOf(const std::vector<PesPacket>& packets)
{
    Bytes all;
    for (const PesPacket& packet : packets)
        append(all, packet.payload);
    return all;
}

/// A NAL unit of that size, with its four-byte start code.
inline Bytes nalUnit(uint8_t header, size_t size)
{
    Bytes unit = {0, 0, 0, 1, header};
    unit.resize(size, 0xAA);
    return unit;
}

} // namespace Zarvo::Test
