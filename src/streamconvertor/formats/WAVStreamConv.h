#pragma once

#include "streamconvertor/audio/AudioStages.h"
#include "streamconvertor/formats/PackerStreamConv.h"

namespace Zarvo::StreamConvertor {

/// To a WAV file: the sound alone, as mono PCM at 8 kHz. One thread at a time.
class CWAVStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;

private:
    CAudioToPCM m_pcm;
};

} // namespace Zarvo::StreamConvertor
