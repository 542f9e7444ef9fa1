#include "streamconvertor/formats/MP4StreamConv.h"

#include "streampackage/mp4/Mp4Packet.h"

#include <utility>

namespace Zarvo::StreamConvertor {

using StreamPackage::PackageFrameInfo;
using StreamParser::EncodeType;
using StreamParser::FrameType;
using StreamParser::ParserFrameInfo;
using StreamParser::StreamType;

ConvertResult CMP4StreamConv::openOutput(int preheaderlen)
{
    m_reservedHeaderLength = std::max(preheaderlen, 0);
    m_video = Video::Awaited;
    const StreamPackage::PackageStartInfo start{.reservedHeaderLength = static_cast<uint32_t>(m_reservedHeaderLength)};
    return startPacker(&start);
}

bool CMP4StreamConv::inputFrame(const ParserFrameInfo& frame)
{
    if (frame.frameType == FrameType::Video)
        return inputVideo(frame);
    // Sound from before the first picture would wait in the encoder, and then delay all the rest.
    if (frame.frameType == FrameType::Audio && (m_video == Video::Awaited || m_video == Video::Refused))
        m_earlySound.hold(frame);
    return frame.frameType == FrameType::Audio && m_video == Video::Started && inputAudio(frame);
}

ConvertResult CMP4StreamConv::finish()
{
    const ByteView tail = m_aac.close();
    m_aacRecord.paddingSamples = m_aac.padding();
    packAac(tail);
    m_aacRecord.paddingSamples = 0;
    CPackerStreamConv::finish();
    if (m_video == Video::Refused)
        m_outcome = kUnsupported;
    return m_outcome;
}

bool CMP4StreamConv::inputVideo(const ParserFrameInfo& frame)
{
    PackageFrameInfo record = videoRecord(frame);
    if (!StreamPackage::isSyncPicture(record.frameSubtype)) {
        // Those of a stream cut within a group of pictures, whose codec is not told yet, are left out as though they
        // were not there.
        if (m_video != Video::Started && !tellsNoCodecYet(frame))
            m_earlySound.passOver();
        else if (m_video != Video::Started)
            m_earlySound.leaveOut();
        return m_video == Video::Started && pack(record);
    }

    const bool carried = StreamPackage::CMp4Packet::carriesVideo(record.encodeType);
    // Pictures that no file can carry begin none: one without a track would hold nothing to play.
    if (m_splitsOnChange && carried && changesFormat(record))
        split();
    m_lastKeyFrame = record;
    // In these the rate is a guess from one step of the time stamps, and changes with their jitter.
    if (frame.streamType == StreamType::Ts || frame.streamType == StreamType::Ps)
        m_lastKeyFrame.frameRate = 0;

    if (!carried) {
        if (m_video == Video::Awaited)
            m_video = Video::Refused;
        else if (m_video == Video::Started)
            m_video = Video::Interrupted;
        output().notify(kUnsupported);
        return false;
    }
    if (m_video != Video::Started && m_video != Video::Interrupted)
        record.soundLead = static_cast<uint32_t>(m_earlySound.lengthOfLead());
    if (!pack(record))
        return false;
    const Video before = std::exchange(m_video, Video::Started);
    if (before == Video::Awaited || before == Video::Refused)
        m_earlySound.release(
            frame, [this](const ParserFrameInfo& sound) { return inputAudio(sound); },
            StreamPackage::kLongestTrackOffset);
    return true;
}

bool CMP4StreamConv::inputAudio(const ParserFrameInfo& frame)
{
    if (frame.encodeType == EncodeType::Aac || StreamParser::isMpegAudio(frame.encodeType))
        return pack(audioRecord(frame));

    if (!m_aac.isOpen()) {
        // Two bits for each sample of the source. Encoded at a higher rate, each frame spends more of them on its
        // side information: with the same bits a second, 8 kHz sound encoded at 48 kHz keeps 7 dB less of its
        // signal over the noise.
        const int64_t bitsPerSample = CAacEncoder::encodedRate(frame.sampleRate) > frame.sampleRate ? 4 : 2;
        const auto bitRate = static_cast<int>(bitsPerSample * frame.sampleRate);
        if (m_aac.open({frame.sampleRate, frame.channels, bitRate}) != AacResult::Ok)
            return false;
        m_aacRecord = audioRecord(frame);
        m_aacRecord.encodeType = EncodeType::Aac;
        m_aacRecord.sampleRate = static_cast<uint32_t>(m_aac.outputRate());
    }
    const auto encoded = m_aac.encode(frame);
    if (encoded)
        packAac(*encoded);
    return encoded.has_value();
}

/// What the last key frame did not state cannot have changed.
bool CMP4StreamConv::changesFormat(const PackageFrameInfo& keyFrame) const
{
    const PackageFrameInfo& last = m_lastKeyFrame;
    const bool hadSize = last.width != 0 || last.height != 0;
    return (last.frameRate != 0 && last.frameRate != keyFrame.frameRate) ||
           (last.encodeType != EncodeType::Unknown && last.encodeType != keyFrame.encodeType) ||
           (hadSize && (last.width != keyFrame.width || last.height != keyFrame.height));
}

void CMP4StreamConv::split()
{
    finish();
    if (openOutput(m_reservedHeaderLength) != kOk)
        output().fail();
}

/// The packer makes a sample of each ADTS frame.
void CMP4StreamConv::packAac(ByteView adtsFrames)
{
    if (adtsFrames.empty())
        return;
    m_aacRecord.setPayload(adtsFrames);
    pack(m_aacRecord);
}

} // namespace Zarvo::StreamConvertor
