// The RTP packet (RFC 3550, 5.1). No state: any thread may call.
#pragma once

#include "mediabase/Bytes.h"

#include <optional>

namespace Zarvo::MediaBase {

constexpr size_t kRtpHeaderSize = 12;

/// RTP and RTCP count the lengths of header extensions and of packets in 32-bit words.
constexpr size_t kRtpWordSize = 4;

/// The words that `size` bytes take, the last one perhaps padded.
constexpr size_t rtpWordsFor(size_t size)
{
    return (size + kRtpWordSize - 1) / kRtpWordSize;
}

/// The clock of every video payload format, in Hz.
constexpr int kVideoClockRate = 90000;

namespace RtpBits {
constexpr uint8_t kVersion = 0xC0;
constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kPadding = 0x20;
constexpr uint8_t kExtension = 0x10;
constexpr uint8_t kCsrcCount = 0x0F;
constexpr uint8_t kMarker = 0x80;
constexpr uint8_t kPayloadType = 0x7F;
} // namespace RtpBits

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

/// Nothing if a length in the packet overruns it, or if it ends with its fixed header. The version is not checked.
std::optional<RtpPacket> parseBareRtpPacket(ByteView bytes);

} // namespace Zarvo::MediaBase
