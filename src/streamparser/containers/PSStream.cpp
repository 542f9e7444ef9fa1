#include "streamparser/containers/PSStream.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/MpegStreamType.h"
#include "streamparser/elementary/PesPacket.h"

#include <utility>

namespace Zarvo::StreamParser {

using namespace StreamId;
using MediaBase::MpegStreamType;

namespace {

constexpr uint8_t kOpaqueIds[] = {kSystemHeader, kStreamMap, kPadding};

/// Nothing for H.264 and MPEG-4, which are told by their data.
std::optional<EncodeType> videoCodecOf(uint8_t streamType)
{
    switch (MpegStreamType{streamType}) {
    case MpegStreamType::Mpeg2Video:
        return EncodeType::Mpeg2;
    case MpegStreamType::Svac:
        return EncodeType::Svac;
    case MpegStreamType::PrivateVideo:
        return EncodeType::PrivateVideo;
    case MpegStreamType::Jpeg:
        return EncodeType::Jpeg;
    default:
        return std::nullopt;
    }
}

} // namespace

CPSStream::CPSStream() : CPackStream({kMinPackBytes, kPackHeaderSize, kOpaqueIds}) {}

Result CPSStream::flush(CLogicData& window, IFrameCallBack& sink)
{
    const Result result = CPackStream::flush(window, sink);
    deliverPicture(m_assembler.flush());
    return result;
}

void CPSStream::parsePack(ByteView pack)
{
    PackReader packets(pack.subspan(kWordSize));
    while (const auto packet = packets.next()) {
        const Content content = classify(packet->streamId);
        if (content == Content::Map)
            readMap(packet->bytes);
        else if (content == Content::Audio)
            readAudio(packet->bytes);
        else if (content == Content::Video && !readVideo(packet->bytes))
            return;
        if (content != Content::Nothing)
            packets.skipPacket();
    }
}

CPSStream::Content CPSStream::classify(uint8_t streamId)
{
    if (streamId >= kSystemHeader && streamId <= kPrivate2)
        return streamId == kStreamMap ? Content::Map : Content::Skipped;

    if (const auto mapped = m_streamTypes.find(streamId); mapped != m_streamTypes.end()) {
        if (const auto codec = audioCodecOf(mapped->second)) {
            m_audioCodec = *codec;
            return Content::Audio;
        }
        m_videoCodec = videoCodecOf(mapped->second).value_or(m_videoCodec);
        return Content::Video;
    }

    // Without a map, the standard's ranges of stream ids tell audio from video.
    constexpr uint8_t kLastAudio = 0xDF;
    constexpr uint8_t kLastVideo = 0xEF;
    if (streamId > kLastAudio || streamId < kAudio)
        return streamId >= kVideo && streamId <= kLastVideo ? Content::Video : Content::Nothing;
    // Cameras that leave their audio out of the map send A-law.
    if (m_mapSeen && m_audioCodec == kUndescribedAudio)
        m_audioCodec = EncodeType::G711A;
    return Content::Audio;
}

void CPSStream::readMap(ByteView packet)
{
    m_streamTypes.clear();
    for (const StreamMapEntry& entry : parseStreamMap(packet))
        m_streamTypes[entry.streamId] = entry.streamType;
    m_mapSeen = true;
}

void CPSStream::readAudio(ByteView packet)
{
    // A stream without a map is told by its frames: MPEG audio, or AAC in ADTS.
    if (!m_mapSeen && m_audioCodec == kUndescribedAudio) {
        const ByteView payload = pesPayload(packet).data;
        if (MediaBase::parseMpegAudioHeader(payload))
            m_audioCodec = EncodeType::MpegAudio;
        else if (MediaBase::parseAdtsHeader(payload))
            m_audioCodec = EncodeType::Aac;
    }
    ParserFrameInfo frame = assumedAudioFrame(m_audioCodec);
    frame.setFrameAndPayload(pesPayload(packet).data);
    const auto pts = pesPts(packet);
    frame.timestamp = millisecondsOf(pts.value_or(0));
    frame.presentationTime = pts ? int64_t{*pts} : -1;
    frame.sequence = nextAudioSequence();
    readStatedAudioFormat(frame);
    deliver(frame);
}

bool CPSStream::readVideo(ByteView packet)
{
    const ByteView payload = pesPayload(packet).data;
    if (payload.empty())
        return false;
    if (m_videoCodec == EncodeType::PrivateVideo)
        return true;
    const bool ended = deliverPicture(m_assembler.input(payload, m_videoCodec));
    // Packets that go on with a picture have no time of their own.
    if (const auto pts = pesPts(packet); pts && (ended || m_pictureTimes.presentation < 0)) {
        const auto dts = pesDts(packet);
        m_pictureTimes = {int64_t{*pts}, dts ? int64_t(*dts & UINT32_MAX) : -1};
    }
    return true;
}

bool CPSStream::deliverPicture(std::optional<ParserFrameInfo> picture)
{
    if (!picture)
        return false;
    const Times times = std::exchange(m_pictureTimes, {});
    picture->timestamp = times.presentation < 0 ? 0 : millisecondsOf(uint32_t(times.presentation));
    picture->presentationTime = times.presentation;
    picture->decodeTime = times.decode;
    m_videoRate.add(times.presentation);
    // The stream's own timing holds over what the times so far suggest.
    if (picture->frameDuration == 0 && m_videoRate.frameDuration() != 0) {
        picture->frameDuration = m_videoRate.frameDuration();
        picture->frameRate = m_videoRate.frameRate();
    }
    deliver(*picture);
    return true;
}

} // namespace Zarvo::StreamParser
