/*
 * Cuts buffered input into pack headers, maps and packets, and turns their payloads into frames.
 * Each unit updates a running state, from which a frame gets its kind, time and number when it
 * ends. Payloads gather in one buffer; a finished H.264 picture waits there, with a copy of its
 * state, until a later packet shows that it is over. Malformed data sends the reader on to the
 * next pack header. Packets before the first map are passed over. An incomplete unit stays in the
 * input until more bytes come.
 */
#include "streamparser/vendors/MPEG2PSDemux.h"

#include "mediabase/ByteReader.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/core/DateTime.h"
#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"
#include "streamparser/elementary/PesPacket.h"

#include <utility>

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;
using namespace StreamId;

namespace {

constexpr size_t kPackHeaderSize = 14;
constexpr size_t kPacketPrefixSize = 6;
constexpr size_t kMaxMapSize = 1024;

/// The unit at `pos`; empty until all of it is there.
ByteView unitAt(const CLogicData& input, size_t pos, uint8_t streamId)
{
    // The low three bits of the last fixed byte count the stuffing: a value of 6 there makes the
    // header 20 bytes long.
    if (streamId == kPackHeader)
        return input.span(pos, kPackHeaderSize + (input.byteAt(pos + kPackHeaderSize - 1) & 7));
    // If the length itself is not there yet, the 6 bytes assumed do not fit either, and the result
    // is empty.
    const size_t size = kPacketPrefixSize + input.readU16BE(pos + kWordSize).value_or(0);
    // A map that is too long is not waited for: its beginning alone is malformed.
    return input.span(pos, streamId == kStreamMap && size > kMaxMapSize ? kPacketPrefixSize : size);
}

} // namespace

CMPEG2PSDemux::Status CMPEG2PSDemux::setMediaInfo(ByteView header)
{
    if (header.size() < HikFileHeader::kSize)
        return Status::BadArgument;
    // A header that begins with four zero bytes withdraws the format, so the maps decide again.
    const bool blank = ByteReader(header).be32() == 0;
    m_audioFormat = blank ? std::nullopt : std::optional(parseHikMediaHeader(header).audio);
    return Status::Ok;
}

CMPEG2PSDemux::Status CMPEG2PSDemux::inputData(bool flush, ByteView data)
{
    // Checked before anything changes, so a refused call leaves the state and the kept bytes as
    // they were.
    if (m_input.kept() + data.size() > kMaxInputSize)
        return Status::BufferFull;
    if (data.empty())
        return Status::BadArgument;

    m_flushing = flush;
    m_input.input(data);
    m_input.keepFrom(readUnits());
    // The end of the data ends the frame, whatever the packet flags said. The pending state is
    // dropped because the current one describes the same payloads.
    if (flush) {
        m_pending.reset();
        outputFrame(m_state);
    }
    return Status::Ok;
}

/// Gives the position of the first byte that is needed again.
size_t CMPEG2PSDemux::readUnits()
{
    for (size_t pos = 0;;) {
        if (m_seekingPack) {
            const auto pack =
                findWord(m_input.bytes(), pos, [](uint32_t word) { return word == startCodeWord(kPackHeader); });
            if (!pack)
                return startOfCutWord(m_input, pos);
            pos = pack->pos;
            m_seekingPack = false;
        }

        // Fewer than four bytes are left, so they are kept for the next call.
        const auto word = m_input.readU32BE(pos);
        if (!word)
            return pos;
        if (isStartCodeWord(*word)) {
            const ByteView unit = unitAt(m_input, pos, uint8_t(*word));
            if (unit.empty())
                return pos;
            if (readUnit(uint8_t(*word), unit)) {
                pos += unit.size();
                continue;
            }
            // After a malformed unit even a finished frame is given up: without its state, the
            // gathered bytes are cleared below.
            m_pending.reset();
        }
        // The rest of an unfinished frame is about to be passed over.
        if (!m_pending)
            m_frame.clear();
        m_seekingPack = true;
        // Steps past the start of the bad unit. Otherwise a malformed pack header would be found
        // again without end.
        ++pos;
    }
}

bool CMPEG2PSDemux::readUnit(uint8_t streamId, ByteView unit)
{
    if (streamId == kPackHeader)
        return readPackHeader(unit);
    if (streamId == kStreamMap)
        return readMap(unit);
    const bool carriesFrames =
        streamId == kVideo || streamId == kAudio || streamId == kPrivate1 || streamId == kPrivate2;
    // True means that reading goes on behind the unit, so other streams are skipped whole without
    // a new search.
    return !carriesFrames || !m_mapSeen || readPacket(streamId, unit);
}

bool CMPEG2PSDemux::readPackHeader(ByteView unit)
{
    constexpr size_t kSizeWithSequence = 20;

    // The top two bits are 01 in an MPEG-2 pack header: 0x44 passes, while 0x21 of MPEG-1 does
    // not.
    const bool isMpeg2 = unit[kWordSize] >> 6 == 1;
    if (!isMpeg2)
        return false;
    // Six stuffing bytes make this size, and the last four hold the number. With another size the
    // earlier number stays.
    if (unit.size() == kSizeWithSequence)
        m_state.sequence = ByteReader(unit.last(sizeof(uint32_t))).be32();
    m_state.kind = Kind::PFrame;
    return true;
}

bool CMPEG2PSDemux::readMap(ByteView unit)
{
    // Parsed from a copy of the known map, so a malformed one leaves the state alone.
    const auto map = parseHikStreamMap(unit, m_state.map);
    if (!map)
        return false;
    m_state.map = *map;
    m_state.kind = Kind::IFrame;
    m_mapSeen = true;
    return true;
}

bool CMPEG2PSDemux::readPacket(uint8_t streamId, ByteView unit)
{
    constexpr uint8_t kPriority = 0x08;
    // In the last byte of the header.
    constexpr uint8_t kMoreFollow = 0x01;
    constexpr uint8_t kContinuesFrame = 0x02;

    ByteReader in(unit);
    in.skip(kPacketPrefixSize);
    const bool hasPriority = in.u8() & kPriority;
    in.skip(1); // PTS_DTS_flags and the others
    in.skip(in.u8());
    if (!in.ok())
        return false;
    // With no optional header fields this is the length byte itself, which is 0: the packet then
    // neither continues a frame nor promises more.
    const uint8_t flags = unit[in.position() - 1];

    // A video packet with priority keeps the kind that the units before it set. While flushing, a
    // private packet keeps it too, so that it can't turn a picture into data.
    if (streamId == kAudio)
        m_state.kind = Kind::Audio;
    else if (streamId == kVideo && !hasPriority)
        m_state.kind = Kind::BFrame;
    else if (streamId != kVideo && !m_flushing)
        m_state.kind = Kind::Private;
    // A packet without a time takes over the last one, so it compares equal to the frame it
    // belongs to.
    m_state.pts = halvedPts(unit).value_or(m_state.pts);

    // A packet with the same kind and time is a further part of the waiting picture: only the
    // pending state goes, and the payload below joins the bytes already gathered. With another
    // kind or time the picture is over, and must be put out before the new payload is appended.
    if (m_pending && !(flags & kContinuesFrame)) {
        const UnitState pending = *std::exchange(m_pending, std::nullopt);
        if (!m_flushing && (pending.kind != m_state.kind || pending.pts != m_state.pts))
            outputFrame(pending);
    }
    m_frame.append(in.rest());
    if (!(flags & kMoreFollow))
        completeFrame();
    return true;
}

void CMPEG2PSDemux::completeFrame()
{
    // The difference holds across the counter's wrap; a step back must not pass for one.
    const auto step = int32_t(m_state.pts - m_datedPts);
    // 1800 ticks at 45 kHz move the date on by 40 ms. Further parts of the same picture have a
    // step of 0, so the date moves once per picture.
    if (m_state.kind == Kind::PFrame && step > 0)
        advance(m_state.map.dateTime, step / int32_t{kHalvedTicksPerMs});
    if (m_state.kind == Kind::PFrame || m_state.kind == Kind::IFrame)
        m_datedPts = m_state.pts;

    // Each NAL unit of an H.264 picture may claim to end the frame.
    const bool video = m_state.kind != Kind::Audio && m_state.kind != Kind::Private;
    if (m_flushing || (video && m_state.map.videoCodec == EncodeType::H264)) {
        // A copy, because the next pack header or map changes the current state before this frame
        // is put out.
        m_pending = m_state;
    } else {
        m_pending.reset();
        outputFrame(m_state);
    }
}

void CMPEG2PSDemux::outputFrame(const UnitState& state)
{
    const bool wasEmpty = m_frame.empty();
    const Bytes bytes = m_frame.take();
    // The buffer held something but gives nothing back, so there is no frame to describe.
    if (bytes.empty() && !wasEmpty)
        return;

    // The state passed in may be older than the current one, so the fields must come from it. An
    // interval of 3600 gives 25 frames per second; the map reader never lets it be 0.
    ParserFrameInfo frame{.streamType = StreamType::HikPs,
                          .dateTime = state.map.dateTime,
                          .timestamp = int32_t(state.pts / kHalvedTicksPerMs),
                          .sequence = -1,
                          .frameRate = int32_t(MediaBase::kMpegTicksPerSecond / state.map.frameInterval),
                          .width = state.map.displayWidth.value_or(state.map.width),
                          .height = state.map.displayHeight.value_or(state.map.height),
                          .deinterlace = state.map.interlaced ? kTwoFields : kWholeFrame,
                          .bFrameCount = state.map.bFrameCount};
    frame.setFrameAndPayload(bytes);
    if (state.kind == Kind::Private)
        frame.frameType = FrameType::Data;
    else if (state.kind == Kind::Audio)
        describeAudioFrame(state.map, frame);
    else if (!describeVideoFrame(state, frame))
        return;
    if (m_owner)
        m_owner->onDemuxFrame(frame);
}

/// False for a B frame whose P frame was lost.
bool CMPEG2PSDemux::describeVideoFrame(const UnitState& state, ParserFrameInfo& frame)
{
    frame.frameType = FrameType::Video;
    frame.encodeType = state.map.videoCodec;
    if (state.kind != Kind::BFrame) {
        frame.frameSubType = state.kind == Kind::IFrame ? FrameSubType::I : FrameSubType::P;
        frame.sequence = int32_t(state.sequence);
        m_nextBFrame = state.kind == Kind::PFrame && state.map.bFrameCount != 0 ? 1 : 0;
        return true;
    }
    if (m_nextBFrame == 0)
        return false;
    frame.frameSubType = FrameSubType::B;
    // With two B frames per P frame and a P frame numbered 10, they get 11 and 12. The count then
    // returns to 0, and a third is refused.
    frame.sequence = int32_t(state.sequence + m_nextBFrame);
    m_nextBFrame = m_nextBFrame < state.map.bFrameCount ? m_nextBFrame + 1 : 0;
    return true;
}

void CMPEG2PSDemux::describeAudioFrame(const HikStreamMap& map, ParserFrameInfo& frame) const
{
    // A format from the file header wins for channels, sample size and rate. Otherwise the sample
    // size is derived: 64000 bits per second at 8000 samples give 8 bits. A rate of 0 gives 0
    // instead of a division by zero.
    HikAudioFormat format = m_audioFormat.value_or(HikAudioFormat{
        .channels = 1,
        .bitsPerSample = map.sampleRate ? map.audioBitRate / map.sampleRate : 0,
        .sampleRate = map.sampleRate,
    });
    // Codec and bit rate come from the map in both cases.
    format.codec = map.audioCodec;
    format.bitRate = map.audioBitRate;
    format.describe(frame);
}

} // namespace Zarvo::StreamParser
