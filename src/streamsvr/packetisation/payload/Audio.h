// The audio payload formats that need more than cutting: L16 (RFC 3551), MPEG audio (RFC 2250), AAC (RFC 3640,
// high-bit-rate mode) and AMR (RFC 4867, octet-aligned).
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

/// Turns 16-bit samples from network order to ours, or back. An odd last byte stays.
void swapSampleBytes(MutableByteView samples);
/// Sound of a codec without a payload format of its own: sampled sound gives each packet the time of its first sample.
void zarvo_stmp_RtpCutOtherAudio(const StmpFrame& frame, StmpNodeList& out);
void zarvo_stmp_RtpCutL16(const StmpFrame& frame, StmpNodeList& out);

void zarvo_stmp_RtpCutMpegAudio(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleMpegAudio(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsMpegAudio(ByteView payload);

/// Takes one ADTS frame.
void zarvo_stmp_RtpCutAac(const StmpFrame& frame, StmpNodeList& out);
/// Gives an ADTS frame for each access unit. The node that begins one has its header as the sub-header.
StmpResult zarvo_stmp_RtpAssembleAac(StmpPackets packets, StmpTrack& track, StmpNodeList& out);

/// Takes AMR narrowband frames as an AMR file holds them, each behind its one-byte header, and sends each in a packet
/// of its own.
void zarvo_stmp_RtpCutAmr(const StmpFrame& frame, StmpNodeList& out);
/// Gives the frames back behind their one-byte headers.
StmpResult zarvo_stmp_RtpAssembleAmr(StmpPackets packets, StmpTrack& track, StmpNodeList& out);

} // namespace Zarvo::StreamSvr
