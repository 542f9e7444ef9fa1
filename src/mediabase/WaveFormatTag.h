// The tags by which a wave format header, in AVI, ASF and WAV files, names its codec: those that the packers and the
// parsers test for. Their tables of codecs list the rest by number.
#pragma once

#include <cstdint>

namespace Zarvo::MediaBase::WaveFormatTag {

constexpr uint16_t kPcm = 0x0001;
constexpr uint16_t kMsAdpcm = 0x0002;
constexpr uint16_t kAlaw = 0x0006;
constexpr uint16_t kMulaw = 0x0007;
constexpr uint16_t kImaAdpcm = 0x0011;
/// ITU-T G.726 at any of its rates, which the format's bits tell; its code words are packed high bits first.
constexpr uint16_t kG726 = 0x0045;
constexpr uint16_t kG729 = 0x0083;
/// The codec's own tag follows, as the first two bytes of the sub-format's GUID.
constexpr uint16_t kExtensible = 0xFFFE;

} // namespace Zarvo::MediaBase::WaveFormatTag
