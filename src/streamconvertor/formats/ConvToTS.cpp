#include "streamconvertor/formats/ConvToTS.h"

#include "mediabase/H264Headers.h"
#include "mediabase/Ts.h"

#include <algorithm>

namespace Zarvo::StreamConvertor {

using namespace MediaBase;
using StreamPackage::MpegStreamType;
using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

constexpr uint16_t kTransportStreamId = 1;
constexpr uint16_t kProgramNumber = 1;
constexpr uint16_t kPmtPid = 0x10;
constexpr uint64_t kFramesPerTables = 10;

MpegStreamType videoTypeOf(EncodeType codec)
{
    if (codec == EncodeType::H265)
        return MpegStreamType::H265;
    return codec == EncodeType::Mpeg2 ? MpegStreamType::Mpeg2Video : StreamPackage::mpeg4OrH264(codec);
}

void writePid(ByteWriter& out, uint16_t pid)
{
    constexpr uint16_t kReservedBits = 0xE000;
    out.be16(kReservedBits | pid);
}

void writePidWithoutDescriptors(ByteWriter& out, uint16_t pid)
{
    constexpr uint16_t kEmptyInfo = 0xF000;
    writePid(out, pid);
    out.be16(kEmptyInfo);
}

/// The tables' continuity counters stay 0.
void writeTablePacket(ByteWriter& out, uint16_t pid, ByteView section)
{
    const size_t end = out.position() + Ts::kPacketSize;
    out.u8(Ts::kSyncByte);
    out.be16(Ts::kUnitStart | pid);
    out.u8(Ts::kHasPayload);
    out.u8(0); // pointer_field
    out.bytes(section);
    out.fill(end - out.position(), 0xFF);
}

} // namespace

void CConvToTS::soundLeads(int64_t presentationTime)
{
    // Its times come before the pictures', and players start at the first time that they read.
    m_pictureTimes.startWithSound(presentationTime);
    m_waiting.hold();
}

void CConvToTS::untimedSoundLeads(int64_t /*length*/, int64_t stamped)
{
    // The first picture is shown as far after the sound's start as the frames' stamps say, at every rate.
    m_stampedSoundLead = static_cast<uint64_t>(stamped);
}

void CConvToTS::writeVideo(const ParserFrameInfo& frame, ByteWriter& out)
{
    if (frame.frameDuration > 0)
        m_frameDuration = static_cast<uint32_t>(frame.frameDuration);
    else if (frame.frameRate > 0)
        m_frameDuration = kMpegTicksPerSecond / static_cast<uint32_t>(frame.frameRate);
    const bool first = m_videoStream.frames == 0;
    const bool untimed = frame.presentationTime < 0;
    // Sound beside pictures without times starts where the clock does: sound that comes before the first picture leads
    // it by as much as the stamps say, and sound that follows it starts with it, at every rate. What is encoded here is
    // heard as much later as the encoder delays it. Pictures alone start a frame after the clock's start.
    if (first && untimed && (m_audio.seen() || m_stampedSoundLead))
        m_videoClock.advance(m_stampedSoundLead.value_or(0) + m_audio.encoderDelay(), kMpegTicksPerSecond);
    else
        m_videoClock.advance(uint64_t{m_frameDuration} * (uint64_t(std::max(frame.picturesLeftOut, 0)) + 1),
                             kMpegTicksPerSecond);
    if (first && untimed)
        m_untimedSoundLead = m_videoClock.now();
    if (first)
        m_delayAllowed = m_audio.encoderDelay();
    m_videoType = videoTypeOf(frame.encodeType);

    // Pictures that wait for later ones keep the distance between their two times. Timed pictures beside sound that is
    // encoded here start as much later as the encoder delays it, at once and for good: the sound starts at its time.
    if (first && !untimed)
        m_encoderDelay = m_audio.encoderDelay();
    uint64_t decodeTicks = m_videoClock.now();
    uint64_t presentationTicks = decodeTicks;
    if (!untimed) {
        const auto times =
            m_pictureTimes.next(frame.presentationTime, frame.decodeTime,
                                static_cast<uint32_t>(std::max(frame.reorderFrames, 0)), m_frameDuration);
        decodeTicks = static_cast<uint64_t>(times.decode) + m_encoderDelay;
        presentationTicks = static_cast<uint64_t>(times.presentation) + m_encoderDelay;
    }
    // Players take the first time that they read for the start and cut the sound before it: the sound of an AVI,
    // which begins before its first picture is shown, and sound beside pictures without times go first.
    if (first && !m_audioOffset && (startsUntimedSound(frame) || untimed) && m_audio.seen())
        m_waiting.hold();
    assemblePes({.streamId = StreamId::kVideo, .pts = presentationTicks, .dts = decodeTicks},
                m_videoType == MpegStreamType::H264 ? ByteView(kH264DelimiterUnit) : ByteView(), frame.payloadBytes());
    // The clock reaches each picture's decoding as late as the sound before it would: players leave out sound timed
    // before the first reference that they read.
    const uint64_t reference =
        decodeTicks - (untimed ? m_untimedSoundLead : static_cast<uint64_t>(m_pictureTimes.lead()) + m_encoderDelay);
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        writePackets(pictures, m_videoStream, reference, StreamParser::isKeyFrame(frame.frameSubType));
    });
}

void CConvToTS::writeAudio(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_audio.encode(
        frame, [&](const CMpegAudioTrack::Frames& sound) { writeSound(sound, m_audio.firstPresentationTime(), out); });
}

void CConvToTS::writeAudioEnd(ByteWriter& out)
{
    if (const auto sound = m_audio.close())
        writeSound(*sound, -1, out);
    m_waiting.release(out);
}

void CConvToTS::writeSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out)
{
    // The sound keeps its distance to the pictures where both have the source's times. Sound that first comes after
    // pictures that went out without starting later for the encoder's delay starts as much earlier instead.
    if (!m_audioOffset) {
        const uint64_t delay = m_audio.encoderDelay();
        const auto unallowed = static_cast<int64_t>(delay - std::min(m_delayAllowed.value_or(delay), delay));
        m_audioOffset = m_pictureTimes.origin() && presentationTime >= 0
                            ? std::max<int64_t>(presentationTime - *m_pictureTimes.origin() - unallowed, 0)
                            : 0;
    }
    // Our peers look for the sound under the private stream's id, not under an audio stream's.
    const uint64_t ticks = sound.ticks + static_cast<uint64_t>(*m_audioOffset);
    assemblePes({.streamId = StreamId::kPrivate1, .pts = ticks}, {}, sound.data);
    writePackets(out, m_audioStream, ticks, false);
    m_waiting.release(out);
}

void CConvToTS::writeTables(ByteWriter& out) const
{
    Bytes content;
    ByteWriter fields(content);
    fields.be16(kProgramNumber);
    writePid(fields, kPmtPid);
    writeTablePacket(out, Ts::kPatPid, Ts::makeSection(Ts::kPatTableId, kTransportStreamId, content));

    content.clear();
    writePidWithoutDescriptors(fields, m_videoStream.pid); // PCR_PID
    fields.u8(static_cast<uint8_t>(m_videoType));
    writePidWithoutDescriptors(fields, m_videoStream.pid);
    // A stream that never gets a packet keeps players waiting for it, and one that the tables gain later makes them
    // take the stream for a new program: the sound is named once seen, or from the start where the source names it.
    const auto audioType = m_audio.namedStreamType();
    if (audioType == MpegStreamType::Ac3) {
        // The registration descriptor of AC-3 (ATSC A/52, annex A).
        constexpr uint8_t kRegistration[] = {0x05, 0x04, 'A', 'C', '-', '3'};
        fields.u8(static_cast<uint8_t>(*audioType));
        writePid(fields, m_audioStream.pid);
        fields.be16(0xF000 | sizeof(kRegistration));
        fields.bytes(kRegistration);
    } else if (audioType) {
        fields.u8(static_cast<uint8_t>(*audioType));
        writePidWithoutDescriptors(fields, m_audioStream.pid);
    }
    writeTablePacket(out, kPmtPid, Ts::makeSection(Ts::kPmtTableId, kProgramNumber, content));
}

void CConvToTS::assemblePes(const PesHeader& header, ByteView prefix, ByteView payload)
{
    constexpr size_t kLengthOffset = 4;
    constexpr size_t kMaxStatedSize = kLengthOffset + sizeof(uint16_t) + 65500;

    m_pes.clear();
    ByteWriter out(m_pes);
    writePesHeader(out, header, prefix.size() + payload.size());
    out.bytes(prefix);
    out.bytes(payload);
    if (m_pes.size() > kMaxStatedSize)
        out.at(kLengthOffset).be16(0);
}

void CConvToTS::writePackets(ByteWriter& out, Stream& stream, uint64_t pcr, bool needsTables)
{
    if (stream.frames++ % kFramesPerTables == 0 || needsTables)
        writeTables(out);

    ByteView rest = m_pes;
    for (bool first = true; !rest.empty(); first = false) {
        const size_t size = std::min(rest.size(), Ts::kPayloadRoom - (first ? Ts::kPcrSize : 0));
        Ts::beginPacket(out, (first ? Ts::kUnitStart : 0) | stream.pid, stream.continuity++, size,
                        first ? std::optional<uint64_t>(pcr) : std::nullopt);
        out.bytes(rest.first(size));
        rest = rest.subspan(size);
    }
}

} // namespace Zarvo::StreamConvertor
