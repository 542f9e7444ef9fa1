#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"

namespace Zarvo::StreamConvertor {

/// To ZVAV frames, as a file or a stream. Video and audio pass as they are, with their times. One thread at a time.
class CZAVStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;
};

} // namespace Zarvo::StreamConvertor
