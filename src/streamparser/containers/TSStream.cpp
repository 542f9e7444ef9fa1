/*
 * Sorts 188-byte transport packets by PID and joins their payloads into whole video and audio
 * frames. parseFrameHeader and checkFrame settle where a packet lies, and deliverFrame passes good
 * ones to readPacket, which sends them on to the tables, video or audio. The tables name the PIDs,
 * so packets ahead of the first map wait in m_early. A Track gathers each medium's PES packets
 * until one ends; takeFrame then moves the data into m_copies and gets its times from m_clock,
 * which both media share. flush ends the packets that no later start will end.
 */
#include "streamparser/containers/TSStream.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegStreamType.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"
#include "streamparser/elementary/PesPacket.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr uint8_t kFirstPrivateStreamType = 0x80;

std::optional<EncodeType> videoCodecOf(uint8_t streamType)
{
    switch (MpegStreamType{streamType}) {
    case MpegStreamType::Mpeg2Video:
        return EncodeType::Mpeg2;
    case MpegStreamType::Mpeg4:
        return EncodeType::Mpeg4;
    case MpegStreamType::H264:
        return EncodeType::H264;
    case MpegStreamType::H265:
        return EncodeType::H265;
    default:
        return std::nullopt;
    }
}

} // namespace

size_t CTSStream::Track::missingHeaderBytes() const
{
    // The last byte of the fixed part counts the optional bytes behind it. Until it is in, that
    // count is taken as 0; then the sum grows by it, which sends the loop in append round again
    // for the optional fields.
    const size_t optionalFields = m_header.size() < kPesFixedHeaderSize ? 0 : m_header[kPesFixedHeaderSize - 1];
    return kPesFixedHeaderSize + optionalFields - m_header.size();
}

void CTSStream::Track::append(ByteView payload)
{
    while (const size_t count = std::min(missingHeaderBytes(), payload.size())) {
        Zarvo::append(m_header, payload.first(count));
        payload = payload.subspan(count);
        // Data held over from an earlier packet keeps that packet's times. A header split between
        // transport packets is read again as it grows, so the last pass sees it whole.
        if (data.empty()) {
            m_pts = pesPts(m_header);
            m_dts = pesDts(m_header);
        }
        // The length counts the bytes behind its own field.
        constexpr size_t kLengthEnd = 6;
        if (missingHeaderBytes() == 0) {
            // A length of 1008 behind a header of 14 bytes leaves 6 + 1008 - 14 = 1000 bytes of
            // data. A length of 0, or one that ends within the header, counts as none stated, and
            // only the next start ends such a packet.
            const size_t length = size_t{m_header[kLengthEnd - 2]} << 8 | m_header[kLengthEnd - 1];
            m_stated =
                length == 0 || kLengthEnd + length <= m_header.size() ? 0 : kLengthEnd + length - m_header.size();
        }
    }
    m_received += payload.size();
    data.append(payload);
}

bool CTSStream::Track::endPacket()
{
    const bool begun = !m_header.empty();
    m_header.clear();
    m_stated = 0;
    m_received = 0;
    return begun;
}

Result CTSStream::flush(CLogicData& window, IFrameCallBack& sink)
{
    // A packet is taken once the next one's sync byte is there: a null packet's header serves as that.
    constexpr uint8_t kNullPacketHeader[] = {Ts::kSyncByte, 0x1F, 0xFF, 0x10};

    window.input(kNullPacketHeader);
    const Result result = parse(window, sink);
    // Only the headers and counts go here; the data stays for the deliveries below. Video without
    // a picture in it is not delivered.
    m_video.endPacket();
    m_audio.endPacket();
    if (m_videoCodec && m_video.data.holdsPicture(*m_videoCodec))
        deliverVideo();
    if (!m_audio.data.bytes().empty())
        deliverAudio();
    window.keepFrom(window.total());
    return result;
}

bool CTSStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    frame.setFrameAndPayload(window.span(pos, Ts::kPacketSize));
    // The word behind the packet has to be there as well, since checkFrame reads its first byte.
    // At the end of the stream the four bytes that flush adds fill that place.
    return window.has(pos, Ts::kPacketSize + kWordSize);
}

void CTSStream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    // A sync byte's value can also turn up inside a payload, so a packet counts only if another
    // sync byte follows it directly.
    if (window.byteAt(pos + Ts::kPacketSize) != Ts::kSyncByte)
        frame.frameStatus = FrameStatus::NoFrame;
}

void CTSStream::deliverFrame(ParserFrameInfo& frame)
{
    if (frame.frameStatus == FrameStatus::Good)
        readPacket(frame.frameBytes());
}

void CTSStream::readPacket(ByteView bytes)
{
    const auto parsed = Ts::parsePacket(bytes);
    if (!parsed || parsed->payload.empty())
        return;
    const Ts::Packet& packet = *parsed;
    if (packet.pid == Ts::kPatPid || std::ranges::find(m_programMapPids, packet.pid) != m_programMapPids.end())
        return readTable(packet);

    const auto stream = std::ranges::find(m_streams, packet.pid, &Ts::ElementaryStream::pid);
    if (stream == m_streams.end()) {
        if (!m_mapRead)
            keepEarly(bytes.first(Ts::kPacketSize));
        return;
    }
    if (const auto video = videoCodecOf(stream->streamType)) {
        readVideo(packet, *video);
    } else if (stream->streamType == uint8_t(MpegStreamType::Latm)) {
        m_audioCodec = EncodeType::Aac;
        m_loas = true;
        readAudio(packet);
    } else if (const auto audio = audioCodecOf(stream->streamType);
               audio || stream->streamType >= kFirstPrivateStreamType) {
        // A type from 0x80 up that audioCodecOf does not name is still read as sound, under the
        // codec last set. Unnamed types below that are dropped.
        m_audioCodec = audio.value_or(m_audioCodec);
        m_loas = false;
        readAudio(packet);
    }
}

void CTSStream::readTable(const Ts::Packet& packet)
{
    const auto section = Ts::parseSection(packet);
    if (!section)
        return;
    if (packet.pid == Ts::kPatPid)
        m_programMapPids = Ts::parsePat(section->content);
    else if (section->tableId == Ts::kPmtTableId) {
        const auto streams = Ts::parsePmt(section->content);
        if (!streams)
            return;
        m_streams = *streams;
        // Has to be set before readEarly, or kept packets of unnamed PIDs would be put back into
        // m_early.
        m_mapRead = true;
        readEarly();
    }
}

EncodeType CTSStream::declaredAudio() const
{
    // Goes by the map alone, so the answer is there before any sound is. It is Unknown before the
    // first map.
    for (const Ts::ElementaryStream& stream : m_streams) {
        if (stream.streamType == uint8_t(MpegStreamType::Latm))
            return EncodeType::Aac;
        if (const auto audio = audioCodecOf(stream.streamType))
            return *audio;
    }
    return EncodeType::Unknown;
}

void CTSStream::keepEarly(ByteView packet)
{
    std::ranges::copy(packet, m_early.emplace_back().begin());
    // One packet comes in at a time, so dropping one is enough: 22310 packets take 4194280 of the
    // 4194304 bytes, and the next one pushes out the oldest.
    if (m_early.size() * Ts::kPacketSize > kEarlyBytes)
        m_early.pop_front();
}

// The map names the streams of the kept packets, and those of other PIDs are dropped as later ones are.
void CTSStream::readEarly()
{
    // m_early is emptied before the loop because a kept packet may itself be a program map, whose
    // readTable calls this method again; that inner call then finds nothing to read.
    for (const auto& kept : std::exchange(m_early, {}))
        readPacket(kept);
}

void CTSStream::readVideo(const Ts::Packet& packet, EncodeType codec)
{
    if (!m_videoCodec)
        m_videoCodec = createESParser(codec);
    // endPacket is false at the stream's first start, when there is nothing to deliver. Data
    // without a picture stays in the track, and the new packet's data is added behind it.
    if (packet.unitStart && m_video.endPacket()) {
        // Parameter sets in a PES packet of their own leave with the picture that follows.
        if (m_video.data.holdsPicture(*m_videoCodec))
            deliverVideo();
    }
    m_video.append(packet.payload);
}

void CTSStream::readAudio(const Ts::Packet& packet)
{
    // What follows a whole packet before the next begins belongs to none.
    if (!packet.unitStart && m_audioWhole)
        return;
    m_audioWhole = false;
    // Sound that already left as a whole packet has had its header cleared, so endPacket returns
    // false and it is not delivered twice.
    if (packet.unitStart && m_audio.endPacket())
        deliverAudio();
    m_audio.append(packet.payload);
    // Sound before a gap in it leaves with the pictures beside it, not behind those up to the sound after the gap.
    if (m_audio.whole() && m_audio.endPacket()) {
        m_audioWhole = true;
        deliverAudio();
    }
}

void CTSStream::deliverVideo()
{
    ParserFrameInfo frame;
    // Returning before nextVideoSequence keeps a packet without data from using up a number.
    if (!takeFrame(m_video, frame))
        return;
    // A muxer that copies H.264 or H.265 on as it came may end a packet with the first zero of the next picture's start
    // code, which would begin that picture in this one's packet, at this one's time.
    if (const EncodeType codec = m_videoCodec->encodeType(); isH264(codec) || codec == EncodeType::H265)
        frame.setFrameAndPayload(MediaBase::withoutTrailingZeros(frame.payloadBytes()));
    frame.frameType = FrameType::Video;
    frame.sequence = nextVideoSequence();
    frame.deinterlace = kWholeFrame;
    describeVideo(*m_videoCodec, frame.payloadBytes(), frame);
    // Added before the rate is asked for, so that this frame's own time counts towards it.
    m_videoRate.add(frame.presentationTime);
    // The stream's own timing holds over what the times so far suggest.
    if (frame.frameDuration == 0 && m_videoRate.frameDuration() != 0) {
        frame.frameDuration = m_videoRate.frameDuration();
        frame.frameRate = m_videoRate.frameRate();
    }
    frame.frameRate = rateOrDefault(frame.frameRate);
    carryKeyFrameProperties(frame);
    sink()->onFrame(frame);
}

void CTSStream::deliverAudio()
{
    constexpr int32_t kAssumedBitRate = 16000;

    ParserFrameInfo frame = assumedAudioFrame(m_audioCodec);
    if (!takeFrame(m_audio, frame))
        return;
    if (m_loas) {
        // The frame only points at its bytes, so m_copies holds the converted ones until
        // onParseBegin clears it. The format is read after this step, from the ADTS frame.
        const ByteView adts = m_copies.adopt(m_loasToAdts.convert(frame.payloadBytes()));
        if (adts.empty())
            return;
        frame.setFrameAndPayload(adts);
    }
    frame.sequence = nextAudioSequence();
    frame.audioBitRate = kAssumedBitRate;
    readStatedAudioFormat(frame);
    sink()->onFrame(frame);
}

bool CTSStream::takeFrame(Track& track, ParserFrameInfo& frame)
{
    frame.streamType = StreamType::Ts;
    frame.timestamp = millisecondsOf(track.pts().value_or(0));
    if (const auto pts = track.pts()) {
        const auto medium = &track == &m_video ? CSystemClock::Medium::Video : CSystemClock::Medium::Audio;
        // Cut to its low 32 bits, as the clock counts both stamps in that width.
        const auto dts = track.dts() ? std::optional(uint32_t(*track.dts())) : std::nullopt;
        const CSystemClock::Times times = m_clock.timesOf(medium, *pts, dts);
        frame.presentationTime = times.presentation;
        frame.decodeTime = times.decode;
    }
    frame.setFrameAndPayload(m_copies.adopt(track.data.take()));
    return frame.payload != nullptr;
}

} // namespace Zarvo::StreamParser
