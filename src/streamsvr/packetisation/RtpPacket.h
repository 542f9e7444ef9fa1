// The RTP packet (RFC 3550, 5.1). No state: any thread may call.
#pragma once

#include "mediabase/Bytes.h"

#include <cstdint>
#include <optional>

namespace Zarvo::StreamSvr {

constexpr size_t kRtpHeaderSize = 12;
/// '$', a channel and a 16-bit length (RFC 2326, 10.12).
constexpr size_t kInterleavePrefixSize = 4;
constexpr uint8_t kInterleavePrefixMagic = '$';

namespace RtpBits {
constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kPadding = 0x20;
constexpr uint8_t kExtension = 0x10;
constexpr uint8_t kCsrcCount = 0x0F;
constexpr uint8_t kMarker = 0x80;
constexpr uint8_t kPayloadType = 0x7F;
} // namespace RtpBits

/// The ONVIF replay extension: an NTP time and two bytes of flags. Its last two bytes carry a marked frame's kind.
constexpr uint16_t kReplayExtensionProfile = 0xABAC;
constexpr size_t kReplayExtensionDataSize = 12;

/// The views point into the bytes that were parsed.
struct RtpPacket {
    bool marker = false;
    uint8_t payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    uint16_t extensionProfile = 0;
    ByteView extension; ///< Its data alone.
    ByteView payload;   ///< Without padding.
    ByteView bytes;     ///< Everything that was parsed.
};

/// Takes a bare packet or one behind its interleave prefix. Nothing if a length in it overruns it, or if it ends with
/// its fixed header.
std::optional<RtpPacket> parseRtpPacket(ByteView bytes);

} // namespace Zarvo::StreamSvr
