// H.264 over RTP (RFC 6184), in the non-interleaved mode. The SVC forms also know the units of Annex G.
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

void zarvo_stmp_RtpCutH264(const StmpFrame& frame, StmpNodeList& out);
void zarvo_stmp_RtpCutH264Svc(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleH264(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleH264Svc(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsH264(ByteView payload);

} // namespace Zarvo::StreamSvr
