// AAC in the low-overhead audio transport of ISO/IEC 14496-3 (LOAS frames of the LATM multiplex), as transport streams
// carry it, turned into ADTS frames. One thread at a time.
#pragma once

#include "mediabase/Adts.h"

#include <optional>

namespace Zarvo::MediaBase {

/// Takes one program of one layer whose frames state their lengths in bytes, as muxers write it; frames of anything
/// else, and those before the first stream configuration, give nothing.
class CLoasToAdts {
public:
    /// The ADTS frames of the LOAS frames that `data` completes. Bytes that begin no frame are skipped; a frame that
    /// it leaves unfinished waits for the rest.
    Bytes convert(ByteView data);

    /// Of the latest stream configuration.
    const std::optional<AacConfig>& config() const { return m_config; }

private:
    bool readElement(ByteView element, Bytes& adts);
    bool readStreamMuxConfig(class BitReader& in);

    std::optional<AacConfig> m_config;
    std::optional<AacProgramConfig> m_speakers; ///< Where no channel configuration names them.
    Bytes m_unfinished;
};

} // namespace Zarvo::MediaBase
