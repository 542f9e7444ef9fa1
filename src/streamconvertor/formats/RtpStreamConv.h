#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"

namespace Zarvo::StreamConvertor {

/// To framed RTP packets. Video and audio pass as they are, with their times. One thread at a time.
class CRtpStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    ConvertResult openOutput(int preheaderlen) override;
    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;
};

} // namespace Zarvo::StreamConvertor
