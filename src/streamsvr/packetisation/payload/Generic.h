// The payload formats that send a frame's bytes as they are: sampled audio, data, TS, whole ZVAV frames, and assist
// frames behind a header of their own.
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

void zarvo_stmp_RtpCutGeneric(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleGeneric(StmpPackets packets, StmpTrack& track, StmpNodeList& out);

/// Seven TS packets to an RTP packet (RFC 2250).
void zarvo_stmp_RtpCutTs(const StmpFrame& frame, StmpNodeList& out);

/// Application data of a kind that we do not know.
StmpResult zarvo_stmp_RtpAssembleData(StmpPackets packets, StmpTrack& track, StmpNodeList& out);

StmpResult zarvo_stmp_RtpAssembleZvav(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsZvav(ByteView payload);

void zarvo_stmp_RtaCutAssistFrame(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleAssistFrame(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsAssistFrame(ByteView payload);

} // namespace Zarvo::StreamSvr
