// RTP packets as RTSP sessions carry them. No state: any thread may call.
#pragma once

#include "mediabase/RtpPacket.h"

namespace Zarvo::StreamSvr {

using MediaBase::kRtpHeaderSize;
using MediaBase::RtpPacket;
namespace RtpBits = MediaBase::RtpBits;

/// The ONVIF replay extension: an NTP time and two bytes of flags. Its last two bytes carry a marked frame's kind.
constexpr uint16_t kReplayExtensionProfile = 0xABAC;
constexpr size_t kReplayExtensionDataSize = 12;

/// Takes a bare packet or one behind its interleave prefix. Nothing if a length in it overruns it, or if it ends with
/// its fixed header.
std::optional<RtpPacket> parseRtpPacket(ByteView bytes);

} // namespace Zarvo::StreamSvr
