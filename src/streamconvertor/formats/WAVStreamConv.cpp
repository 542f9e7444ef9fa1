#include "streamconvertor/formats/WAVStreamConv.h"

#include "streampackage/wav/WavPacket.h"

namespace Zarvo::StreamConvertor {

bool CWAVStreamConv::inputFrame(const StreamParser::ParserFrameInfo& frame)
{
    return frame.frameType == StreamParser::FrameType::Audio &&
           packAsPcm(frame, m_pcm, StreamPackage::CWavPacket::kSampleRate);
}

} // namespace Zarvo::StreamConvertor
