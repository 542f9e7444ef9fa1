#pragma once

#include "mediabase/ByteWriter.h"

#include <optional>

/// The PES header that transport and program streams share (ISO/IEC 13818-1, 2.4.3.6). Times count 90 kHz ticks, of
/// which the low 33 bits are written.
namespace Zarvo::MediaBase {

inline constexpr uint8_t kPesFirstAudioStreamId = 0xC0;
inline constexpr uint8_t kPesFirstVideoStreamId = 0xE0;
inline constexpr uint64_t kMpegTicksPerMs = 90;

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
