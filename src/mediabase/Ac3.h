// The frame header of AC-3, ATSC A/52: its synchronisation information and the start of its bit stream information.
// Any thread may call it.
#pragma once

#include "mediabase/Bytes.h"

#include <optional>

namespace Zarvo::MediaBase {

struct Ac3Header {
    static constexpr uint32_t kSamples = 1536; ///< In each channel of every frame.

    uint32_t sampleRate = 0;
    uint32_t channels = 0; ///< The low-frequency effects channel counted.
    size_t frameSize = 0;
};

/// Nothing for what is not an AC-3 frame, E-AC-3 among them.
std::optional<Ac3Header> parseAc3Header(ByteView frame);

} // namespace Zarvo::MediaBase
