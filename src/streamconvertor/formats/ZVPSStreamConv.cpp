#include "streamconvertor/formats/ZVPSStreamConv.h"

namespace Zarvo::StreamConvertor {

using StreamParser::EncodeType;
using StreamParser::FrameType;

bool CZVPSStreamConv::inputFrame(const StreamParser::ParserFrameInfo& frame)
{
    if (frame.frameType == FrameType::Video)
        return pack(videoRecord(frame));
    const auto sound = frame.frameType == FrameType::Audio ? m_audio.encode(frame) : std::nullopt;
    if (!sound)
        return false;

    StreamPackage::PackageFrameInfo record = audioRecord(frame);
    record.setPayload(sound->data);
    record.encodeType = EncodeType::MpegAudio;
    if (frame.encodeType != EncodeType::MpegAudio || frame.sampleRate <= 0)
        record.sampleRate = CMpegAudioTrack::kSampleRate;
    return pack(record);
}

} // namespace Zarvo::StreamConvertor
