#pragma once

#include "mediabase/ByteReader.h"
#include "mediabase/WaveFormatTag.h"
#include "streamparser/Codes.h"

#include <optional>

namespace Zarvo::StreamParser {

/// The WAVEFORMATEX with which AVI and WAV files describe their audio.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t channelMask = 0; ///< Of the extensible form; 0 in the others.
    /// Of the extensible form: how many bytes of the codec's own follow it. In the others their count comes first.
    std::optional<size_t> extraSize;
};

/// The codec that a format tag names in AVI and WAV files; `Unknown` for one not known here.
EncodeType codecOfFormatTag(uint16_t formatTag);

/// G.726 of so many bits to a code word; `Unknown` for a number that it has no rate of.
EncodeType g726AtBits(uint64_t bits);

/// The extensible form gives the tag of its sub-format, and its container's bits per sample; it is read to its end.
inline WaveFormat readWaveFormat(MediaBase::ByteReader& in)
{
    WaveFormat format{.formatTag = in.le16(),
                      .channels = in.le16(),
                      .samplesPerSec = in.le32(),
                      .avgBytesPerSec = in.le32(),
                      .blockAlign = in.le16(),
                      .bitsPerSample = in.le16()};
    // The size of what follows, the valid bits, the speakers' mask, and the sub-format.
    constexpr size_t kExtensionSize = 22;
    constexpr size_t kRestOfSubFormat = 14;
    if (format.formatTag != MediaBase::WaveFormatTag::kExtensible || in.remaining() < 2 + kExtensionSize)
        return format;
    if (const size_t size = in.le16(); size >= kExtensionSize) {
        in.skip(2);
        format.channelMask = in.le32();
        format.formatTag = in.le16();
        in.skip(kRestOfSubFormat);
        format.extraSize = size - kExtensionSize;
    }
    return format;
}

} // namespace Zarvo::StreamParser
