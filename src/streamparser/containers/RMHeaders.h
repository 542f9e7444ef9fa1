#pragma once

#include "streamparser/ParserFrameInfo.h"

namespace Zarvo::StreamParser {

/// What the "MDPR" chunks of a RealMedia file say about its video and its audio. One thread at a time.
struct RealMediaFormats {
    ParserFrameInfo video; ///< What all its records have in common.
    ParserFrameInfo audio;
    Bytes audioCodecData;

    /// `content` is what follows the chunk's id, size and version.
    void readMediaProperties(ByteView content);
};

} // namespace Zarvo::StreamParser
