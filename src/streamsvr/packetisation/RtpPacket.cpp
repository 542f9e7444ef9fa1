#include "streamsvr/packetisation/RtpPacket.h"

#include "mediabase/ByteReader.h"

namespace Zarvo::StreamSvr {

std::optional<RtpPacket> parseRtpPacket(ByteView bytes)
{
    MediaBase::ByteReader in(bytes);
    if (!bytes.empty() && bytes.front() == kInterleavePrefixMagic)
        in.skip(kInterleavePrefixSize);
    auto packet = MediaBase::parseBareRtpPacket(in.rest());
    if (packet)
        packet->bytes = bytes;
    return packet;
}

} // namespace Zarvo::StreamSvr
