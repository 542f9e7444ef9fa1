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
    // AAC passes as it is; anything else is MPEG audio by now.
    const bool isAac = m_audio.streamType() == MediaBase::MpegStreamType::Aac;
    record.encodeType = isAac ? EncodeType::Aac : EncodeType::MpegAudio;
    if (!isAac && (frame.encodeType != EncodeType::MpegAudio || frame.sampleRate <= 0))
        record.sampleRate = CMpegAudioTrack::kSampleRate;
    if (!m_firstSoundTime && frame.presentationTime >= 0)
        m_firstSoundTime = frame.presentationTime - static_cast<int64_t>(sound->ticks);
    record.presentationTime =
        m_firstSoundTime ? *m_firstSoundTime + static_cast<int64_t>(sound->ticks) - m_audio.encoderDelay() : -1;
    return pack(record);
}

} // namespace Zarvo::StreamConvertor
