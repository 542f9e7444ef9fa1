#include "streamconvertor/formats/RtpStreamConv.h"

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;

ConvertResult CRtpStreamConv::openOutput(int /*preheaderlen*/)
{
    const StreamPackage::PackageStartInfo start;
    return startPacker(&start);
}

bool CRtpStreamConv::inputFrame(const StreamParser::ParserFrameInfo& source)
{
    if (source.frameType != FrameType::Video && source.frameType != FrameType::Audio)
        return false;
    // The pictures' own headers state the shape of their pixels that the source's container alone states.
    const StreamParser::ParserFrameInfo frame = m_pixelShape.shaped(source);
    auto record = frame.frameType == FrameType::Video ? videoRecord(frame) : audioRecord(frame);
    record.timestamp = static_cast<uint32_t>(frame.timestamp);
    return pack(record);
}

} // namespace Zarvo::StreamConvertor
