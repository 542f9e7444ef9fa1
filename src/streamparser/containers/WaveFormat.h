#pragma once

#include "mediabase/ByteReader.h"

namespace Zarvo::StreamParser {

/// The WAVEFORMATEX with which AVI and WAV files describe their audio.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

inline WaveFormat readWaveFormat(MediaBase::ByteReader& in)
{
    return {.formatTag = in.le16(),
            .channels = in.le16(),
            .samplesPerSec = in.le32(),
            .avgBytesPerSec = in.le32(),
            .blockAlign = in.le16(),
            .bitsPerSample = in.le16()};
}

} // namespace Zarvo::StreamParser
