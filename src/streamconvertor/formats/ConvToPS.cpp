/*
 * Chooses one packaging when the converter is built and hands it each frame, so the flavours of
 * program stream differ only in that object.
 */
#include "streamconvertor/formats/ConvToPS.h"

namespace Zarvo::StreamConvertor {

CConvToPS::CConvToPS(ConvertType type, CConvertOutput& output) : CMpegStreamConv(output)
{
    // Each type other than GdPs and GaysPs gets the standard packaging, so m_packaging is set
    // whatever type comes in.
    if (type == ConvertType::GdPs)
        m_packaging = std::make_unique<CGDPSPackaging>();
    else if (type == ConvertType::GaysPs)
        m_packaging = std::make_unique<CGAYSPackaging>();
    else
        m_packaging = std::make_unique<CStdPSPackaging>();
}

void CConvToPS::writeVideo(const StreamParser::ParserFrameInfo& frame, ByteWriter& out)
{
    if (StreamParser::isKeyFrame(frame.frameSubType))
        m_packaging->packVideoKeyFrame(frame, out);
    else
        m_packaging->packVideoFrame(frame, out);
}

void CConvToPS::writeAudio(const StreamParser::ParserFrameInfo& frame, ByteWriter& out)
{
    m_packaging->packAudioFrame(frame, out, false);
}

} // namespace Zarvo::StreamConvertor
