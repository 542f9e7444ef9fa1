#include "streamconvertor/formats/PSPackagings.h"

#include <utility>

namespace Zarvo::StreamConvertor {

using MediaBase::kMpegTicksPerSecond;
using StreamPackage::mpeg4OrH264;
using StreamPackage::MpegStreamType;
using StreamPackage::PsVideoFormat;
using StreamPackage::writeAudioPackets;
using StreamPackage::writeSystemHeader;
using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

constexpr uint64_t kRequestsPerMap = 25;

PsVideoFormat formatOf(const ParserFrameInfo& keyFrame)
{
    const int frameRate = keyFrame.frameRate > 0 ? keyFrame.frameRate : StreamParser::kDefaultFrameRate;
    return {keyFrame.encodeType, static_cast<uint32_t>(keyFrame.width), static_cast<uint32_t>(keyFrame.height),
            static_cast<uint32_t>(frameRate)};
}

MpegStreamType standardVideoType(EncodeType codec)
{
    if (codec == EncodeType::Svac)
        return MpegStreamType::Svac;
    if (codec == EncodeType::H265)
        return MpegStreamType::H265;
    return codec == EncodeType::Mpeg2 ? MpegStreamType::Mpeg2Video : mpeg4OrH264(codec);
}

MpegStreamType speechType(EncodeType codec)
{
    switch (codec) {
    case EncodeType::G729:
        return MpegStreamType::G729;
    case EncodeType::G723:
        return MpegStreamType::G723;
    case EncodeType::G7221:
        return MpegStreamType::G7221;
    default:
        return MpegStreamType::G711;
    }
}

} // namespace

void CStdPSPackaging::packVideoKeyFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.setFormat(formatOf(frame));
    beginPicture(frame, out);
    writeSystemHeader(out);
    writeStreamMap(out);
    // Readers take the first time behind a pack's header for the start, and cut the sound before it: sound that
    // starts before the first picture goes first.
    if (!m_audioStart && m_heldBack.value_or(0) > 0 && m_audio.seen())
        m_waiting.hold();
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        m_writer.writePackHeader(pictures);
        writePicture(frame.payloadBytes(), pictures);
    });
}

void CStdPSPackaging::packVideoFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        beginPicture(frame, pictures);
        writePicture(frame.payloadBytes(), pictures);
    });
}

void CStdPSPackaging::beginPicture(const ParserFrameInfo& frame, ByteWriter& out)
{
    if (frame.presentationTime < 0) {
        const uint32_t duration = frame.frameDuration > 0 ? static_cast<uint32_t>(frame.frameDuration) : 0;
        if (!m_heldBack) {
            const uint32_t frameLength = duration > 0 ? duration : kMpegTicksPerSecond / formatOf(frame).frameRate;
            const auto reorder = static_cast<uint32_t>(std::max(frame.reorderFrames, 0));
            m_heldBack = std::min(reorder * frameLength, kPtsLead);
        }
        m_writer.beginPicture(out, 0, duration);
        return;
    }
    const int64_t decodeTime = frame.decodeTime >= 0 ? frame.decodeTime : frame.presentationTime;
    const int64_t first = m_firstDecodeTime.value_or(decodeTime);
    m_firstDecodeTime = first;
    m_writer.beginTimedPicture(out, static_cast<uint32_t>(decodeTime - first),
                               static_cast<uint32_t>(frame.presentationTime - first));
}

void CStdPSPackaging::packAudioFrame(const ParserFrameInfo& frame, ByteWriter& out, bool withMap)
{
    if (const auto sound = m_audio.encode(frame))
        packSound(*sound, frame.presentationTime, out, withMap);
}

void CStdPSPackaging::packAudioEnd(ByteWriter& out)
{
    if (const auto sound = m_audio.close())
        packSound(*sound, -1, out, false);
    m_waiting.release(out);
}

void CStdPSPackaging::packSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out,
                                bool withMap)
{
    // The sound keeps its distance to the pictures where both have the source's times, and else starts with the first
    // picture's decode time, as far as the lead allows: players that hold pictures back to reorder them show the
    // first one later, players that take the times as they are show it at once. Players cut what would sound before
    // the first picture.
    if (!m_audioStart) {
        const int64_t offset = m_firstDecodeTime && presentationTime >= 0
                                   ? std::max<int64_t>(presentationTime - *m_firstDecodeTime, 0)
                                   : -int64_t{m_heldBack.value_or(0)};
        m_audioStart = static_cast<uint32_t>(m_writer.originPts() + offset - m_audio.encoderDelay());
    }
    // Ahead of the pictures that wait, the clock stands where they begin.
    if (m_waiting.holding())
        MediaBase::writePackHeader(out, m_writer.originPts() - kPtsLead, StreamPackage::kPsMuxRate);
    else
        m_writer.writePackHeader(out);
    if (withMap && m_mapRequests++ % kRequestsPerMap == 0)
        writeStreamMap(out);
    writeAudioPackets(out, sound.data, static_cast<uint32_t>(*m_audioStart + sound.ticks));
    m_waiting.release(out);
}

void CStdPSPackaging::writeStreamMap(ByteWriter& out) const
{
    writeFixedStreamMap(out, m_writer.format(), standardVideoType(m_writer.format().codec), m_audio.streamType());
}

void CStdPSPackaging::writePicture(ByteView picture, ByteWriter& out)
{
    m_writer.writePicture(out, picture, standardVideoType(m_writer.format().codec) == MpegStreamType::H264);
}

void CGDPSPackaging::packVideoKeyFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.setFormat(formatOf(frame));
    m_writer.beginPicture(out, kPackStuffing);
    writeStreamMap(out);
    writePicture(frame.payloadBytes(), out);
}

void CGDPSPackaging::packVideoFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.beginPicture(out, kPackStuffing);
    writePicture(frame.payloadBytes(), out);
}

void CGDPSPackaging::packAudioFrame(const ParserFrameInfo& frame, ByteWriter& out, bool withMap)
{
    constexpr uint32_t kTicksPerFrame = 3240;
    m_audioPts += kTicksPerFrame;
    m_writer.writePackHeader(out, kPackStuffing);
    if (withMap && m_mapRequests++ % kRequestsPerMap == 0)
        writeStreamMap(out);
    writeAudioPackets(out, frame.payloadBytes(), m_audioPts);
}

void CGDPSPackaging::writeStreamMap(ByteWriter& out) const
{
    writeFixedStreamMap(out, m_writer.format(), mpeg4OrH264(m_writer.format().codec), MpegStreamType::G711);
}

void CGDPSPackaging::writePicture(ByteView picture, ByteWriter& out) const
{
    constexpr size_t kWordSize = 4;
    StreamPackage::writeVideoPackets(out, picture, true, [&](bool first, size_t payloadSize) {
        MediaBase::PesHeader header{.streamId = MediaBase::StreamId::kVideo};
        if (first)
            header.pts = m_writer.pts();
        header.stuffing = static_cast<uint8_t>((kWordSize - (header.size() + payloadSize) % kWordSize) % kWordSize);
        return header;
    });
}

void CGAYSPackaging::packVideoKeyFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextKeyPicture(formatOf(frame));
    writeHeaders(out);
    m_writer.writePicture(out, frame.payloadBytes());
}

void CGAYSPackaging::packVideoFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextPicture();
    m_writer.writePackHeader(out);
    m_writer.writePicture(out, frame.payloadBytes());
}

void CGAYSPackaging::packAudioFrame(const ParserFrameInfo& frame, ByteWriter& out, bool /*withMap*/)
{
    const ByteView sound = soundOf(frame);
    if (sound.empty())
        return;
    if (!std::exchange(m_audioCodec, frame.encodeType))
        writeHeaders(out);
    m_writer.writeSound(out, sound);
}

ByteView CGAYSPackaging::soundOf(const ParserFrameInfo& frame)
{
    const bool isG711 = frame.encodeType == EncodeType::G711A || frame.encodeType == EncodeType::G711U;
    if (isG711 ? frame.sampleRate == CAudioToG711A::kSampleRate : speechType(frame.encodeType) != MpegStreamType::G711)
        return frame.payloadBytes();
    return isG711 || frame.encodeType == EncodeType::Pcm16 ? m_alaw.encode(frame).value_or(ByteView()) : ByteView();
}

void CGAYSPackaging::writeHeaders(ByteWriter& out) const
{
    // The peers of this flavour expect the height first.
    PsVideoFormat format = m_writer.format();
    std::swap(format.width, format.height);
    m_writer.writePackHeader(out);
    writeSystemHeader(out);
    writeFixedStreamMap(out, format, mpeg4OrH264(format.codec), speechType(m_audioCodec.value_or(EncodeType::G711A)));
}

} // namespace Zarvo::StreamConvertor
