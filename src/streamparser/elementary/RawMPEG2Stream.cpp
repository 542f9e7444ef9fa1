/*
 * Cuts a bare stream into frames at picture, sequence and group headers and has one codec object
 * fill in each, so size and rate carry over from frame to frame.
 */
#include "streamparser/elementary/RawMPEG2Stream.h"

#include "mediabase/Mpeg2Headers.h"

namespace Zarvo::StreamParser {

using namespace MediaBase::Mpeg2Code;

bool CRawMPEG2Stream::isFrameStart(uint32_t word)
{
    return word == startCodeWord(kPicture) || word == startCodeWord(kSequenceHeader) || word == startCodeWord(kGroup);
}

bool CRawMPEG2Stream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!cutVideoFrame(window, pos, kPicture, SIZE_MAX, frame))
        return false;
    frame.encodeType = EncodeType::Mpeg2;
    // A failed fill only marks the frame, which is still handed on with true.
    if (m_codec.fill(frame.payloadBytes(), frame) != 0)
        frame.frameStatus = FrameStatus::BadPictureHeader;
    applyKeyFrameProperties(frame);
    return true;
}

} // namespace Zarvo::StreamParser
