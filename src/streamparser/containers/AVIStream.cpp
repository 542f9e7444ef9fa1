#include "streamparser/containers/AVIStream.h"

#include "mediabase/G726.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/WaveFormatTag.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamParser {

namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kListHeaderSize = 12;

/// The last two characters of a data chunk's id.
constexpr uint16_t kUncompressedVideo = 'd' << 8 | 'b';
constexpr uint16_t kCompressedVideo = 'd' << 8 | 'c';
constexpr uint16_t kAudio = 'w' << 8 | 'b';

bool isDigit(uint8_t character)
{
    return character >= '0' && character <= '9';
}

bool isVideo(uint32_t id)
{
    return uint16_t(id) == kCompressedVideo || uint16_t(id) == kUncompressedVideo;
}

bool isIndex(uint32_t id)
{
    return id == fourCc("ix00") || id == fourCc("ix01") || id == fourCc("idx1");
}

bool isList(uint32_t id)
{
    return id == fourCc("RIFF") || id == fourCc("LIST");
}

} // namespace

EncodeType CAVIStream::declaredAudio() const
{
    // A header list without a sound stream leaves its format empty.
    if (m_header.audio.samplesPerSec == 0 && !m_header.aacConfig)
        return EncodeType::Unknown;
    ParserFrameInfo sound;
    m_header.describeAudio(sound);
    return sound.encodeType;
}

Result CAVIStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    beginParse(sink);
    m_copies.clear();
    size_t pos = m_position.resume();
    while (m_state != State::Ended) {
        const auto id = findWord(window.bytes(), pos, [this](uint32_t word) { return isWanted(word); });
        if (!id)
            return m_position.suspend(window, std::max(pos, startOfCutWord(window, pos)));
        const auto next = m_state == State::SeekingHeader ? readHeader(window, *id) : readChunk(window, *id);
        if (!next)
            return m_position.suspend(window, id->pos);
        pos = *next;
    }
    return kOk;
}

bool CAVIStream::isFrameStart(uint32_t word)
{
    return (isVideo(word) || uint16_t(word) == kAudio) && isDigit(word >> 24) && isDigit(word >> 16);
}

bool CAVIStream::isNextFrameStart(uint32_t word)
{
    return isFrameStart(word) || isIndex(word) || word == fourCc("JUNK");
}

bool CAVIStream::isWanted(uint32_t word)
{
    return isFrameStart(word) || (m_state == State::SeekingHeader ? isList(word) : isIndex(word));
}

std::optional<size_t> CAVIStream::readHeader(const CLogicData& window, FoundWord id)
{
    if (!isList(id.word)) {
        m_state = State::InChunks;
        return id.pos;
    }

    const bool isFileStart = id.word == fourCc("RIFF");
    const size_t listPos = id.pos + (isFileStart ? kListHeaderSize : 0);
    if (!window.has(listPos, kListHeaderSize))
        return std::nullopt;
    const size_t size = kChunkHeaderSize + *window.readU32LE(listPos + kWordSize);
    const bool isHeader = isFileStart || window.readU32BE(listPos + kChunkHeaderSize) == fourCc("hdrl");
    if (!isHeader || size > kMaxUnfinishedBytes)
        return id.pos + kWordSize;
    if (!window.has(listPos, size))
        return std::nullopt;

    m_header = parseAviHeader(window.span(listPos, size));
    m_state = State::InChunks;
    return listPos + size;
}

std::optional<size_t> CAVIStream::readChunk(CLogicData& window, FoundWord id)
{
    if (id.word == fourCc("idx1") && !m_header.openDml) {
        m_state = State::Ended;
        return id.pos;
    }
    const auto size = window.readU32LE(id.pos + kWordSize);
    if (!size)
        return std::nullopt;
    if (*size == 0 && isVideo(id.word))
        ++m_videoChunks; // a frame left out, whose time passes all the same
    if (isIndex(id.word) || *size == 0)
        return id.pos + kChunkHeaderSize + *size;
    return processFrame(window, id.pos);
}

bool CAVIStream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    constexpr size_t kPadAndNextId = 1 + kWordSize;

    const size_t size = window.readU32LE(pos + kWordSize).value_or(0);
    frame.streamType = StreamType::Avi;
    frame.deinterlace = kWholeFrame;
    if (size > kMaxUnfinishedBytes) {
        // Waiting for such a chunk would only lose all that follows it.
        frame.frameStatus = FrameStatus::NoFrame;
        return true;
    }
    if (!window.has(pos, kChunkHeaderSize + size + kPadAndNextId))
        return false;

    frame.setFrame(window.span(pos, kChunkHeaderSize + size));
    frame.setPayload(window.span(pos + kChunkHeaderSize, size));
    if (window.readU16BE(pos + 2) == kAudio) {
        frame.frameType = FrameType::Audio;
        frame.sequence = nextAudioSequence();
        m_header.describeAudio(frame);
        const ByteView unit = frame.payloadBytes();
        if (auto adts = m_header.aacConfig && !MediaBase::parseAdtsHeader(unit)
                            ? MediaBase::makeAdtsFrame(*m_header.aacConfig, m_header.aacSpeakers, unit)
                            : std::nullopt)
            frame.setPayload(m_copies.adopt(std::move(*adts)));
        // The file packs G.726 high bits first, the frames as RTP does.
        if (m_header.audio.formatTag == MediaBase::WaveFormatTag::kG726 && frame.bitsPerSample > 0)
            frame.setPayload(m_copies.adopt(
                MediaBase::repackG726(unit, frame.bitsPerSample, MediaBase::G726Packing::HighBitsFirst)));
    } else {
        // The first MPEG-4 picture of a layer without a fixed rate lasts as long as the next few VOPs tell, which it
        // waits for, so that the pictures are timed alike however the input comes.
        constexpr size_t kMostLookedAhead = size_t{4} << 20;
        ByteView following = window.from(pos + kChunkHeaderSize + size);
        following = following.first(std::min(following.size(), kMostLookedAhead));
        if (m_header.videoCodec == EncodeType::Mpeg4 && !m_inputEnded && following.size() < kMostLookedAhead &&
            m_vopClock.needsMore(frame.payloadBytes(), following, m_header.videoHeaders))
            return false;
        describeVideoChunk(frame, following);
    }
    return true;
}

Result CAVIStream::flush(CLogicData& window, IFrameCallBack& sink)
{
    m_inputEnded = true;
    window.input({}); // drops what the last parse went past
    return parse(window, sink);
}

void CAVIStream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    const size_t end = pos + size_t(frame.frameLength);
    const uint32_t next = window.readU32BE(end).value_or(0);
    const uint32_t behindPad = window.readU32BE(end + 1).value_or(0);
    const auto isId = [this](uint32_t word) { return isNextFrameStart(word) || isList(word); };
    if (!isId(next) && !isId(behindPad) && (next != 0 || behindPad != 0))
        frame.frameStatus = FrameStatus::NoFrame;
}

void CAVIStream::describeVideoChunk(ParserFrameInfo& frame, ByteView following)
{
    ByteView picture = frame.payloadBytes();
    const auto chunk = int64_t(m_videoChunks++);
    if (!m_codec)
        chooseCodec(picture);
    // A muxer that copies H.264 or H.265 from a transport stream may end a chunk with the first zero of the next
    // picture's start code. Written on as it is, that picture begins in this one's packet, and a player gives it this
    // one's time.
    if (isH264(m_header.videoCodec) || m_header.videoCodec == EncodeType::H265) {
        picture = MediaBase::withoutTrailingZeros(picture);
        frame.setPayload(picture);
    }
    // Muxers that copy MPEG-4 from a container that keeps its layer headers apart put them in the stream's format
    // only: the first picture gets them, as a decoder of the bare stream needs them.
    if (m_header.videoCodec == EncodeType::Mpeg4 && !std::exchange(m_pictureGiven, true) &&
        !MediaBase::findMpeg4Vol(picture) && MediaBase::findMpeg4Vol(m_header.videoHeaders)) {
        Bytes whole = m_header.videoHeaders;
        append(whole, picture);
        picture = m_copies.adopt(std::move(whole));
        frame.setPayload(picture);
    }
    frame.frameType = FrameType::Video;
    frame.encodeType = m_header.videoCodec;
    // What the picture itself says goes before the file's header. H.265 tells a picture's kind by the parameter sets
    // that the codec has read before it.
    frame.frameRate = m_header.frameRate;
    if (m_codec) {
        m_codec->fill(picture, frame);
        frame.frameSubType = m_codec->frameType(picture);
    } else {
        frame.frameSubType = frame.encodeType == EncodeType::Jpeg ? FrameSubType::Jpeg : FrameSubType::I;
    }
    if (frame.frameSubType == FrameSubType::Unclassified) {
        frame.frameStatus = FrameStatus::BadPayload;
        return;
    }

    frame.sequence = nextVideoSequence();
    frame.width = frame.width ? frame.width : m_header.width;
    frame.height = frame.height ? frame.height : m_header.height;
    frame.pixelAspectWidth = m_header.pixelAspectWidth;
    frame.pixelAspectHeight = m_header.pixelAspectHeight;
    frame.frameDuration = frame.frameDuration ? frame.frameDuration : m_header.frameDuration;
    if (frame.encodeType == EncodeType::Mpeg4)
        m_vopClock.time(picture, following, frame);
    if (m_codec)
        carryKeyFrameProperties(frame);
    // Each chunk is one tick of the stream header's clock, so the pictures behind a frame left out come a tick later.
    // That clock may run faster than the pictures' own rate, as where a muxer gave them a finer time base.
    frame.decodeTime = m_header.videoChunkTime(uint64_t(chunk)).value_or(chunk * frameLengthOf(frame));
}

void CAVIStream::chooseCodec(ByteView picture)
{
    EncodeType& codec = m_header.videoCodec;
    const EncodeType found = codec == EncodeType::Unknown ? guessCodec(picture) : codec;
    if (found != EncodeType::Mpeg4 && found != EncodeType::Mpeg2 && found != EncodeType::H265 && !isH264(found))
        return;
    codec = isH264(found) ? EncodeType::H264Device : found;
    m_codec = createESParser(codec);
}

} // namespace Zarvo::StreamParser
