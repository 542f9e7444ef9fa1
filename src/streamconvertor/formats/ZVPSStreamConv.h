#pragma once

#include "streamconvertor/audio/MpegAudioTrack.h"
#include "streamconvertor/formats/PackerStreamConv.h"

namespace Zarvo::StreamConvertor {

/// To our own flavour of the program stream, as a file or a stream. Sound becomes MPEG audio. One thread at a time.
class CZVPSStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;

private:
    CMpegAudioTrack m_audio;
};

} // namespace Zarvo::StreamConvertor
