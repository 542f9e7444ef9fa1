#include "streamparser/elementary/PesPacket.h"

#include "mediabase/BitReader.h"
#include "mediabase/ByteReader.h"
#include "mediabase/Pes.h"

#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr size_t kPrefixSize = 6; // start code, stream id, PES_packet_length

/// Where a packet's times and its payload begin, from its start code.
struct PesLayout {
    std::optional<size_t> pts;
    std::optional<size_t> dts;
    bool timesFit = false; ///< The header is long enough for the times that it says it has.
    size_t payload = 0;
};

// The header of ISO/IEC 13818-1 begins with the bits '10'. A program stream of ISO/IEC 11172-1 (2.4.3.3), as ffmpeg
// writes MPEG files by default, has the older header: up to 16 stuffing bytes of FF, the decoder buffer's size behind
// '01', then a PTS behind '0010', a PTS and a DTS behind '0011', or the byte 0F.
PesLayout layoutOf(ByteView packet)
{
    constexpr uint8_t kMarkerMask = 0xC0;
    constexpr uint8_t kMpeg2Marker = 0x80;
    constexpr uint8_t kBufferMarker = 0x40;
    constexpr size_t kMaxStuffing = 16;
    constexpr size_t kBufferSizeBytes = 2;
    constexpr uint8_t kPtsOnly = 0x2;
    constexpr uint8_t kPtsAndDts = 0x3;

    ByteReader in(packet);
    in.skip(kPrefixSize);
    const uint8_t first = in.remaining() == 0 ? kMpeg2Marker : packet[kPrefixSize];
    PesLayout layout;
    if ((first & kMarkerMask) == kMpeg2Marker) {
        in.skip(1);
        const uint8_t flags = in.u8();
        const size_t headerLength = in.u8();
        const bool hasPts = (flags & 0x80) != 0;
        const bool hasDts = (flags & 0xC0) == 0xC0;
        if (hasPts)
            layout.pts = kPesFixedHeaderSize;
        if (hasDts)
            layout.dts = kPesFixedHeaderSize + kPesTimestampSize;
        layout.timesFit = headerLength >= (hasDts ? 2 : 1) * kPesTimestampSize;
        layout.payload = kPesFixedHeaderSize + headerLength;
        return layout;
    }
    size_t at = kPrefixSize;
    while (at < packet.size() && at - kPrefixSize < kMaxStuffing && packet[at] == 0xFF)
        ++at;
    if (at < packet.size() && (packet[at] & kMarkerMask) == kBufferMarker)
        at += kBufferSizeBytes;
    const uint8_t kind = at < packet.size() ? packet[at] >> 4 : 0;
    if (kind == kPtsOnly || kind == kPtsAndDts) {
        layout.pts = at;
        if (kind == kPtsAndDts)
            layout.dts = at + kPesTimestampSize;
        layout.timesFit = true;
        layout.payload = at + (kind == kPtsAndDts ? 2 : 1) * kPesTimestampSize;
    } else {
        layout.payload = at + 1; // 0F: no times
    }
    return layout;
}

/// The 33 bits behind a time's four-bit prefix. `keepUnmarked` false: a part whose marker bit is clear counts as 0.
std::optional<uint64_t> timeAt(ByteView packet, size_t at, bool keepUnmarked)
{
    if (at > packet.size())
        return std::nullopt;
    BitReader in(packet.subspan(at));
    in.skip(4); // the prefix
    uint64_t time = 0;
    for (const unsigned partBits : {3, 15, 15}) {
        const uint32_t part = in.bits(partBits);
        time = time << partBits | (in.flag() || keepUnmarked ? part : 0);
    }
    return in.ok() ? std::optional(time) : std::nullopt;
}

} // namespace

PesPayload pesPayload(ByteView packet)
{
    ByteReader in(packet);
    in.skip(4); // start code, stream id
    const size_t length = in.be16();
    const ByteView body = packet.first(std::min(packet.size(), kPrefixSize + length));
    const size_t payload = layoutOf(body).payload;
    return {kPrefixSize + length, payload < body.size() ? body.subspan(payload) : ByteView()};
}

std::optional<uint32_t> pesPts(ByteView packet)
{
    const PesLayout layout = layoutOf(packet);
    if (!layout.pts)
        return std::nullopt;
    const auto pts = timeAt(packet, *layout.pts, false);
    return pts ? std::optional(uint32_t(*pts)) : std::nullopt;
}

std::optional<uint64_t> pesDts(ByteView packet)
{
    const PesLayout layout = layoutOf(packet);
    return layout.dts ? timeAt(packet, *layout.dts, true) : std::nullopt;
}

std::optional<uint32_t> halvedPts(ByteView packet)
{
    const PesLayout layout = layoutOf(packet);
    if (!layout.pts || !layout.timesFit)
        return std::nullopt;
    const auto pts = timeAt(packet, *layout.pts, true);
    return pts ? std::optional(uint32_t(*pts >> 1)) : std::nullopt;
}

} // namespace Zarvo::StreamParser
