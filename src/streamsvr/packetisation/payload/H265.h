// H.265 over RTP (RFC 7798), without decoding order numbers.
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

void zarvo_stmp_RtpCutH265(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleH265(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsH265(ByteView payload);

} // namespace Zarvo::StreamSvr
