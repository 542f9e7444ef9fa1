// H.264 over RTP (RFC 6184), in the non-interleaved mode. The SVC forms also know the units of Annex G.
#pragma once

#include "streamsvr/packetisation/payload/PayloadFormat.h"

namespace Zarvo::StreamSvr {

namespace H264Nal {
constexpr uint8_t kSlice = 1;
constexpr uint8_t kIdrSlice = 5;
constexpr uint8_t kSei = 6;
constexpr uint8_t kSps = 7;
constexpr uint8_t kPps = 8;
constexpr uint8_t kDelimiter = 9;
constexpr uint8_t kEndOfSequence = 10;
constexpr uint8_t kEndOfStream = 11;
constexpr uint8_t kFiller = 12;
constexpr uint8_t kSubsetSps = 15;
constexpr uint8_t kScalableSlice = 20;
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
} // namespace H264Nal

void zarvo_stmp_RtpCutH264(const StmpFrame& frame, StmpNodeList& out);
void zarvo_stmp_RtpCutH264Svc(const StmpFrame& frame, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleH264(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
StmpResult zarvo_stmp_RtpAssembleH264Svc(StmpPackets packets, StmpTrack& track, StmpNodeList& out);
bool zarvo_stmp_RtpStartsH264(ByteView payload);

} // namespace Zarvo::StreamSvr
