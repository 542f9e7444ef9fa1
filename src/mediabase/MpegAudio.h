// The frame header of MPEG audio, ISO/IEC 11172-3 and 13818-3, and the MPEG 2.5 extension. Any thread may call it.
#pragma once

#include "mediabase/Bytes.h"

#include <optional>

namespace Zarvo::MediaBase {

struct MpegAudioHeader {
    uint32_t sampleRate = 0;
    uint32_t samples = 0; ///< In each channel.
    size_t frameSize = 0;
    uint32_t channels = 0;
};

/// Layers II and III, and layer III at the quarter rates of MPEG 2.5. Nothing for the free format, whose frames have no
/// stated size.
std::optional<MpegAudioHeader> parseMpegAudioHeader(ByteView frame);

} // namespace Zarvo::MediaBase
