#include "streamparser/containers/PSStream.h"

#include "mediabase/Adts.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/MpegStreamType.h"
#include "streamparser/elementary/PesPacket.h"
#include "streamparser/elementary/StartCodes.h"

#include <algorithm>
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
    for (ParserFrameInfo& picture : m_assembler.flush())
        deliverPicture(picture);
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

EncodeType CPSStream::declaredAudio() const
{
    for (const auto& [streamId, streamType] : m_streamTypes) {
        if (const auto codec = audioCodecOf(streamType))
            return *codec;
    }
    return EncodeType::Unknown;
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
    const ByteView payload = pesPayload(packet).data;
    // A stream without a map is told by its frames: MPEG audio, or AAC in ADTS.
    if (!m_mapSeen && m_audioCodec == kUndescribedAudio) {
        if (MediaBase::parseMpegAudioHeader(payload))
            m_audioCodec = EncodeType::MpegAudio;
        else if (MediaBase::parseAdtsHeader(payload))
            m_audioCodec = EncodeType::Aac;
    }
    const auto field = pesPts(packet);
    const int64_t pts = field ? m_clock.timesOf(CSystemClock::Medium::Audio, *field).presentation : -1;
    // Sound that the map names but that has no frames of that codec passes as it comes.
    const bool framed = m_audioCodec == EncodeType::MpegAudio || m_audioCodec == EncodeType::Aac;
    m_joinsAudioFrames = m_joinsAudioFrames || (framed && audioFrameAt(payload).first != 0);
    if (framed && m_joinsAudioFrames) {
        readAudioFrames(payload, pts);
        return;
    }
    deliverAudio(payload, pts);
}

// Muxers cut MPEG audio and AAC into packets wherever a packet is full. The frames are joined again, and a packet's
// time goes to the first frame that begins in it; the others follow by their lengths.
void CPSStream::readAudioFrames(ByteView payload, int64_t presentationTime)
{
    constexpr size_t kHeaderBytes = 7;
    if (presentationTime >= 0)
        m_audioTimes.push_back({m_audioData.size(), presentationTime});
    append(m_audioData, payload);
    size_t at = 0;
    while (m_audioData.size() - at >= kHeaderBytes) {
        const ByteView rest = ByteView(m_audioData).subspan(at);
        const auto [size, ticks] = audioFrameAt(rest);
        if (size == 0) {
            ++at; // Not a frame: the next header is looked for.
            continue;
        }
        if (size > rest.size())
            break;
        while (!m_audioTimes.empty() && m_audioTimes.front().offset <= at) {
            m_nextAudioTime = m_audioTimes.front().presentationTime;
            m_audioTimes.pop_front();
        }
        deliverAudio(copies().store(rest.first(size)), m_nextAudioTime);
        if (m_nextAudioTime >= 0)
            m_nextAudioTime += ticks;
        at += size;
    }
    m_audioData.erase(m_audioData.begin(), m_audioData.begin() + std::ptrdiff_t(at));
    for (AudioTime& time : m_audioTimes)
        time.offset -= std::min(time.offset, at);
}

/// The size of the frame that `data` begins with, 0 if it begins with none, and its length in ticks of 90 kHz.
std::pair<size_t, int64_t> CPSStream::audioFrameAt(ByteView data) const
{
    if (m_audioCodec == EncodeType::MpegAudio) {
        const auto header = MediaBase::parseMpegAudioHeader(data);
        if (!header || header->frameSize == 0 || header->sampleRate == 0)
            return {0, 0};
        return {header->frameSize, int64_t{header->samples} * MediaBase::kMpegTicksPerSecond / header->sampleRate};
    }
    const auto header = MediaBase::parseAdtsHeader(data);
    const int rate = header ? MediaBase::aacSampleRate(header->config.samplingFrequencyIndex) : 0;
    if (!header || header->frameSize < header->headerSize || rate <= 0)
        return {0, 0};
    return {header->frameSize, int64_t{MediaBase::kAacSamplesPerFrame} * MediaBase::kMpegTicksPerSecond / rate};
}

void CPSStream::deliverAudio(ByteView data, int64_t presentationTime)
{
    ParserFrameInfo frame = assumedAudioFrame(m_audioCodec);
    frame.setFrameAndPayload(data);
    frame.timestamp = presentationTime < 0 ? 0 : millisecondsOf(uint32_t(presentationTime));
    frame.presentationTime = presentationTime;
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
    CPSVideoAssembler::Times times;
    if (const auto pts = pesPts(packet)) {
        const auto dts = pesDts(packet);
        times = {int64_t{*pts}, dts ? int64_t(*dts & UINT32_MAX) : -1};
    }
    for (ParserFrameInfo& picture : m_assembler.input(payload, m_videoCodec, times))
        deliverPicture(picture);
    return true;
}

void CPSStream::deliverPicture(ParserFrameInfo& picture)
{
    // The clock sees the pictures in the order decoded, also those whose times are worked out below.
    const bool timed = picture.presentationTime >= 0;
    if (timed) {
        const auto decoded = picture.decodeTime >= 0 ? std::optional(uint32_t(picture.decodeTime)) : std::nullopt;
        const CSystemClock::Times times =
            m_clock.timesOf(CSystemClock::Medium::Video, uint32_t(picture.presentationTime), decoded);
        picture.presentationTime = times.presentation;
        picture.decodeTime = times.decode;
    }
    m_videoRate.add(picture.presentationTime);
    // The stream's own timing holds over what the times so far suggest.
    if (picture.frameDuration == 0 && m_videoRate.frameDuration() != 0) {
        picture.frameDuration = m_videoRate.frameDuration();
        picture.frameRate = m_videoRate.frameRate();
    }
    estimateTimes(picture);
    if (!timed && picture.presentationTime >= 0)
        m_clock.passed(CSystemClock::Medium::Video, picture.decodeTime);
    picture.timestamp = picture.presentationTime < 0 ? 0 : millisecondsOf(uint32_t(picture.presentationTime));
    deliver(picture);
}

// A picture that began in a packet behind another one's beginning has no times of its own. It is decoded a picture
// after the last; a B picture is shown as soon as the stream's delay allows, another as far behind as the last.
void CPSStream::estimateTimes(ParserFrameInfo& picture)
{
    const bool isB = picture.frameSubType == FrameSubType::B;
    const std::optional<int64_t> shown =
        picture.encodeType == EncodeType::Mpeg2 ? mpeg2PresentationTime(picture) : countedPresentationTime(picture);
    if (picture.presentationTime < 0) {
        if (!m_lastDecodeTime || picture.frameDuration <= 0)
            return;
        picture.decodeTime = *m_lastDecodeTime + picture.frameDuration;
        picture.presentationTime = shown.value_or(picture.decodeTime + (isB ? m_shortestDelay : m_referenceDelay));
    }
    const int64_t decodeTime = picture.decodeTime >= 0 ? picture.decodeTime : picture.presentationTime;
    const int64_t delay = std::max<int64_t>(picture.presentationTime - decodeTime, 0);
    m_lastDecodeTime = decodeTime;
    m_shortestDelay = std::min(m_shortestDelay, delay);
    if (!isB)
        m_referenceDelay = delay;
}

// MPEG-2 numbers the pictures of a group in the order shown, so a picture without a time of its own is shown as many
// frames after a timed one of its group as its number says. The last P picture of a stream, behind B pictures, would
// otherwise be taken for as far behind as the pictures before it.
std::optional<int64_t> CPSStream::mpeg2PresentationTime(const ParserFrameInfo& picture)
{
    using namespace MediaBase::Mpeg2Code;
    if (picture.encodeType != EncodeType::Mpeg2)
        return std::nullopt;
    const ByteView data = picture.payloadBytes();
    const auto start = findCode(data, [](uint8_t code) { return code == kGroup || code == kPicture; });
    if (start && start->code == kGroup)
        m_timedPlace.reset();
    const auto header = findCode(data, [](uint8_t code) { return code == kPicture; });
    if (!header)
        return std::nullopt;
    const uint32_t place = MediaBase::parseMpeg2TemporalReference(header->body);
    if (picture.presentationTime >= 0) {
        m_timedPlace = TimedPlace{place, picture.presentationTime};
        return std::nullopt;
    }
    if (!m_timedPlace || picture.frameDuration <= 0)
        return std::nullopt;
    return m_timedPlace->presentationTime +
           (int64_t{place} - int64_t{m_timedPlace->temporalReference}) * picture.frameDuration;
}

// H.264 and H.265 count their pictures in the order shown. An untimed picture is shown as far from the latest timed
// one as its count says, at the pace at which the times of timed pictures step with their counts (in H.264 a frame
// counts two, one for each field, where nothing else tells).
std::optional<int64_t> CPSStream::countedPresentationTime(const ParserFrameInfo& picture)
{
    const bool h264 = isH264(picture.encodeType);
    if (!h264 && picture.encodeType != EncodeType::H265)
        return std::nullopt;
    const std::optional<int64_t> count = m_order.pictureOrderCount(picture.payloadBytes(), picture.encodeType);
    if (!count || m_order.restarts())
        m_timedCount.reset();
    if (!count)
        return std::nullopt;
    if (picture.presentationTime >= 0) {
        if (m_timedCount && *count != m_timedCount->count) {
            const TimedCount pace{*count - m_timedCount->count,
                                  picture.presentationTime - m_timedCount->presentationTime};
            if ((pace.count > 0) == (pace.presentationTime > 0) && pace.presentationTime != 0)
                m_countPace = pace;
        }
        m_timedCount = TimedCount{*count, picture.presentationTime};
        return std::nullopt;
    }
    if (!m_timedCount)
        return std::nullopt;
    const TimedCount pace = m_countPace.count != 0 ? m_countPace : TimedCount{h264 ? 2 : 1, picture.frameDuration};
    if (pace.presentationTime <= 0 && pace.count > 0)
        return std::nullopt;
    return m_timedCount->presentationTime + (*count - m_timedCount->count) * pace.presentationTime / pace.count;
}

} // namespace Zarvo::StreamParser
