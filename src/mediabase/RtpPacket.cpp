/*
 * Reads an RTP packet front to back into fields and views of the caller's bytes. Lengths found on
 * the way are used at once, and a single check of the reader near the end catches any that
 * overran.
 */
#include "mediabase/RtpPacket.h"

#include "mediabase/ByteReader.h"

namespace Zarvo::MediaBase {

std::optional<RtpPacket> parseBareRtpPacket(ByteView bytes)
{
    ByteReader in(bytes);
    if (in.remaining() <= kRtpHeaderSize)
        return std::nullopt;

    RtpPacket packet;
    packet.bytes = bytes;
    const uint8_t flags = in.u8();
    const uint8_t markerAndType = in.u8();
    packet.marker = (markerAndType & RtpBits::kMarker) != 0;
    packet.payloadType = markerAndType & RtpBits::kPayloadType;
    packet.sequence = in.be16();
    packet.timestamp = in.be32();
    packet.ssrc = in.be32();
    in.skip(sizeof(uint32_t) * (flags & RtpBits::kCsrcCount));
    if (flags & RtpBits::kExtension) {
        packet.extensionProfile = in.be16();
        packet.extension = in.bytes(sizeof(uint32_t) * in.be16());
    }
    // The last byte counts the padding, itself included: with 20 bytes left and a 4 at the end,
    // the payload gets 16.
    const size_t padding = flags & RtpBits::kPadding ? bytes.back() : 0;
    // Of another version it is no RTP, whatever it looks like (RFC 3550, A.1).
    if (!in.ok() || padding > in.remaining() || (flags & RtpBits::kVersion) != RtpBits::kVersion2)
        return std::nullopt;
    packet.payload = in.bytes(in.remaining() - padding);
    return packet;
}

} // namespace Zarvo::MediaBase
