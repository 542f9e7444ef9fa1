// JPEG over RTP (RFC 2435). A picture too large for its header sends its SOF0 segment in the RTP header extension, as
// the ONVIF streaming standard lays down.
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

/// The profile of that extension in a picture's first packet.
constexpr uint16_t kJpegExtensionProfile = 0xFFD8;

/// The nodes of a large picture have the whole extension as their header.
void zarvo_stmp_RtpCutJpeg(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleJpeg(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsJpeg(ByteView payload);

} // namespace Zarvo::StreamSvr
