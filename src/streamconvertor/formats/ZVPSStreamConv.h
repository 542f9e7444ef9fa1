#pragma once

#include "streamconvertor/audio/MpegAudioTrack.h"
#include "streamconvertor/formats/PackerStreamConv.h"

namespace Zarvo::StreamConvertor {

/// To our own flavour of the program stream, as a file or a stream. AAC passes as it is, other sound becomes MPEG
/// audio, timed by its samples from the source's time of the first. One thread at a time.
class CZVPSStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;

private:
    CMpegAudioTrack m_audio;
    std::optional<int64_t> m_firstSoundTime; ///< On the source's clock.
};

} // namespace Zarvo::StreamConvertor
