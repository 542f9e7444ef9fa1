#pragma once

#include "streamconvertor/audio/AudioStages.h"
#include "streamconvertor/formats/PackerStreamConv.h"

namespace Zarvo::StreamConvertor {

/// To a WAV file: the sound alone, as 16-bit PCM of the rate and channels of its first frame. One thread at a time.
class CWAVStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;

private:
    CAudioToPCM m_pcm; ///< Takes the first frame's rate and channels.
};

} // namespace Zarvo::StreamConvertor
