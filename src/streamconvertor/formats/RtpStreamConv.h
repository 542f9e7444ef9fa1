#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamconvertor/formats/PixelShape.h"

namespace Zarvo::StreamConvertor {

/// To framed RTP packets. Video and audio pass as they are, with their times. One thread at a time.
class CRtpStreamConv : public CPackerStreamConv {
public:
    using CPackerStreamConv::CPackerStreamConv;

    ConvertResult openOutput(int preheaderlen) override;
    bool inputFrame(const StreamParser::ParserFrameInfo& frame) override;
    bool leftOutPixelShape() const override { return m_pixelShape.leftOut(); }

private:
    /// RTP has no place for the pixels' shape.
    CPixelShapeInHeaders m_pixelShape;
};

} // namespace Zarvo::StreamConvertor
