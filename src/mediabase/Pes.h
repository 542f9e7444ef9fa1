#pragma once

#include "mediabase/ByteWriter.h"

#include <optional>

/// The PES header that transport and program streams share (ISO/IEC 13818-1, 2.4.3.6). Times count 90 kHz ticks, of
/// which the low 33 bits are written.
namespace Zarvo::MediaBase {

/// The byte behind 00 00 01 that names a header of a program stream or the stream of a PES packet (table 2-18).
namespace StreamId {
inline constexpr uint8_t kPackHeader = 0xBA;
inline constexpr uint8_t kSystemHeader = 0xBB;
inline constexpr uint8_t kStreamMap = 0xBC;
inline constexpr uint8_t kPrivate1 = 0xBD;
inline constexpr uint8_t kPadding = 0xBE;
inline constexpr uint8_t kPrivate2 = 0xBF;
inline constexpr uint8_t kAudio = 0xC0; ///< The first of 32 audio streams.
inline constexpr uint8_t kVideo = 0xE0; ///< The first of 16 video streams.
} // namespace StreamId

/// MPEG's system clock, in which PES times count.
inline constexpr uint32_t kMpegTicksPerSecond = 90'000;
inline constexpr uint64_t kMpegTicksPerMs = kMpegTicksPerSecond / 1000;

/// Up to and including PES_header_data_length.
inline constexpr size_t kPesFixedHeaderSize = 9;
inline constexpr size_t kPesTimestampSize = 5;

struct PesHeader {
    uint8_t streamId = 0;
    uint8_t flags = 0x80; ///< The byte with the '10' marker, the priority and the alignment indicator.
    std::optional<uint64_t> pts;
    std::optional<uint64_t> dts; ///< Written only with a `pts`.
    uint8_t stuffing = 0;        ///< How many FF bytes end the header.

    size_t size() const;
};

/// Four bits of `prefix`, then the time between its marker bits.
void writePesTimestamp(ByteWriter& out, uint8_t prefix, uint64_t ticks);

/// PES_packet_length is 0 for a packet that 16 bits cannot measure.
void writePesHeader(ByteWriter& out, const PesHeader& header, size_t payloadSize);

/// The header that opens each pack of a program stream (2.5.3.3). `muxRate` counts 50 bytes a second.
void writePackHeader(ByteWriter& out, uint64_t ticks, uint32_t muxRate, uint8_t stuffing = 0);

} // namespace Zarvo::MediaBase
