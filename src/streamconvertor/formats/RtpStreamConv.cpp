#include "streamconvertor/formats/RtpStreamConv.h"

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;

ConvertResult CRtpStreamConv::openOutput(int /*preheaderlen*/)
{
    const StreamPackage::PackageStartInfo start;
    return startPacker(&start);
}

bool CRtpStreamConv::inputFrame(const StreamParser::ParserFrameInfo& frame)
{
    if (frame.frameType != FrameType::Video && frame.frameType != FrameType::Audio)
        return false;
    auto record = frame.frameType == FrameType::Video ? videoRecord(frame) : audioRecord(frame);
    record.timestamp = static_cast<uint32_t>(frame.timestamp);
    return pack(record);
}

} // namespace Zarvo::StreamConvertor
