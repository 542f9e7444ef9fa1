#include "streamparser/core/FrameHelper.h"

namespace Zarvo::StreamParser {

namespace {

bool isIFrame(const ParserFrameInfo& frame)
{
    return frame.frameType == FrameType::Video && frame.frameSubType == FrameSubType::I;
}

} // namespace

void copyVideoProperties(const ParserFrameInfo& keyFrame, ParserFrameInfo& frame)
{
    // Only stream properties are copied; the frame's type, times and payload stay its own.
    frame.encodeType = keyFrame.encodeType;
    frame.deinterlace = keyFrame.deinterlace;
    frame.width = keyFrame.width;
    frame.height = keyFrame.height;
    frame.codecSubId = keyFrame.codecSubId;
    frame.frameRate = keyFrame.frameRate;
    frame.frameDuration = keyFrame.frameDuration;
    frame.reorderFrames = keyFrame.reorderFrames;
}

void CFrameHelper::carryKeyFrameProperties(ParserFrameInfo& frame)
{
    if (isIFrame(frame))
        m_lastKeyFrame = frame;
    else
        copyVideoProperties(m_lastKeyFrame, frame);
}

void CFrameHelper::applyKeyFrameProperties(ParserFrameInfo& frame)
{
    // The default must be set before the frame is remembered, or the frames after it would inherit
    // the missing rate.
    if (isIFrame(frame) && frame.frameRate < 1)
        frame.frameRate = kDefaultFrameRate;
    carryKeyFrameProperties(frame);
}

} // namespace Zarvo::StreamParser
