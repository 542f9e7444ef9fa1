#include "streamconvertor/formats/ZAVStreamConv.h"

#include "streamparser/core/DateTime.h"

namespace Zarvo::StreamConvertor {

namespace {

/// Frames carry local time. 0 for one without a date.
uint32_t secondsSince1970(const StreamParser::ParserDateTime& time)
{
    if (time.year < 2000 || (time.year == 2000 && time.month == 0 && time.day == 0 && time.hour == 0))
        return 0;
    return static_cast<uint32_t>(StreamParser::makeTime(time));
}

} // namespace

bool CZAVStreamConv::inputFrame(const StreamParser::ParserFrameInfo& frame)
{
    const auto record = recordOf(frame);
    return record && pack(*record);
}

std::optional<StreamPackage::PackageFrameInfo> CZAVStreamConv::recordOf(const StreamParser::ParserFrameInfo& frame)
{
    StreamPackage::PackageFrameInfo record;
    if (frame.frameType == StreamParser::FrameType::Video) {
        record = videoRecord(frame);
        record.extValue1 = static_cast<uint16_t>(frame.ext92Values[0]);
        record.extValue2 = static_cast<uint16_t>(frame.ext92Values[1]);
    } else if (frame.frameType == StreamParser::FrameType::Audio) {
        record = audioRecord(frame);
        record.audioRate2 = static_cast<uint32_t>(frame.audioBitRate);
    } else {
        return std::nullopt;
    }
    record.timestamp = static_cast<uint32_t>(frame.timestamp);
    record.utcTime = secondsSince1970(frame.dateTime);
    return record;
}

} // namespace Zarvo::StreamConvertor
