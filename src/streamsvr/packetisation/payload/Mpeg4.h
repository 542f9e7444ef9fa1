// MPEG-4 Visual over RTP (RFC 3016). The configuration travels in the SDP.
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

/// The offset of the first 00 00 01 `code`, or the size of `data`.
size_t findMpeg4Header(ByteView data, uint8_t code);

/// Leaves out what comes before the first VOP.
void zarvo_stmp_RtpCutMpeg4(const StmpFrame& frame, StmpNodeList& out);
/// Puts the cached configuration before a key frame that brought none.
StmpResult zarvo_stmp_RtpAssembleMpeg4(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsMpeg4(ByteView payload);

} // namespace Zarvo::StreamSvr
