#pragma once

#include "mediabase/Bytes.h"

/// The check values of ZVAV frames and of MPEG-2 sections.
namespace Zarvo::MediaBase {

/// The low byte of the sum of all bytes.
uint8_t sum8(ByteView data);

/// The sum of the little-endian 32-bit words, one to three bytes at the end counting as one more word.
uint32_t wordSum(ByteView data);

/// The XOR of all bytes. Devices give 0 for a single byte, so this does too.
uint8_t xorBytes(ByteView data);

/// The CRC-32 of IEEE 802.3.
uint32_t crc32(ByteView data);

/// The CRC-32 that ends a section of ISO/IEC 13818-1.
uint32_t mpegCrc32(ByteView data);

} // namespace Zarvo::MediaBase
