#pragma once

#include "streamconvertor/audio/Pcm.h"
#include "streamparser/ParserFrameInfo.h"

namespace Zarvo::StreamConvertor {

/// Turns one audio frame into 16-bit samples. Decoders keep no state: any thread may call them.
class IDecode {
public:
    virtual ~IDecode() = default;

    /// Replaces `samples`. False for a codec that is not this decoder's.
    virtual bool decode(const StreamParser::ParserFrameInfo& frame, Pcm& samples) const = 0;
};

/// Signed little-endian samples of 16, 24 or 32 bits, or unsigned 8-bit ones.
class CPCMDecode : public IDecode {
public:
    bool decode(const StreamParser::ParserFrameInfo& frame, Pcm& samples) const override;
};

/// A-law and µ-law.
class CG711Decode : public IDecode {
public:
    bool decode(const StreamParser::ParserFrameInfo& frame, Pcm& samples) const override;
};

/// With whichever decoder knows the frame's codec. False when none does, or the frame holds no sample.
bool decodeAudio(const StreamParser::ParserFrameInfo& frame, Pcm& samples);

} // namespace Zarvo::StreamConvertor
