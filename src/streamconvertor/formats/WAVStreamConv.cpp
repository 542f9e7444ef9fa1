/*
 * Only sound reaches packPcm, which keeps its state in m_pcm between calls.
 */
#include "streamconvertor/formats/WAVStreamConv.h"

namespace Zarvo::StreamConvertor {

bool CWAVStreamConv::inputFrame(const StreamParser::ParserFrameInfo& frame)
{
    return frame.frameType == StreamParser::FrameType::Audio && packPcm(frame, m_pcm);
}

} // namespace Zarvo::StreamConvertor
