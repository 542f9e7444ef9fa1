/*
 * Parses an RTP packet after skipping the interleave prefix, if there is one.
 */
#include "streamsvr/packetisation/RtpPacket.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include "mediabase/ByteReader.h"

namespace Zarvo::StreamSvr {

std::optional<RtpPacket> parseRtpPacket(ByteView bytes)
{
    MediaBase::ByteReader in(bytes);
    if (beginsWithInterleaveHeader(bytes))
        in.skip(RtspInterleaveHeader::kSize);
    auto packet = MediaBase::parseBareRtpPacket(in.rest());
    // Widens the view to all the bytes that the caller gave, prefix included.
    if (packet)
        packet->bytes = bytes;
    return packet;
}

} // namespace Zarvo::StreamSvr
