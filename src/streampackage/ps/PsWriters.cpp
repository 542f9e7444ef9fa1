#include "streampackage/ps/PsWriters.h"

#include <algorithm>

namespace Zarvo::StreamPackage {

namespace StreamId = MediaBase::StreamId;
using MediaBase::PesHeader;

void CPsWriter::writePackHeader(ByteWriter& out, uint8_t stuffing) const
{
    MediaBase::writePackHeader(out, std::max(clock(), m_soundClock), kPsMuxRate, stuffing);
}

void CPsWriter::openSoundAlone(ByteWriter& out) const
{
    writePackHeader(out);
    writeSystemHeader(out);
}

void CPsWriter::beginPicture(ByteWriter& out, uint8_t stuffing, uint32_t duration, uint32_t leftOut)
{
    m_times.reset();
    for (uint64_t each = 0; each <= leftOut; ++each)
        advance(duration);
    const bool first = !m_origin;
    m_origin = m_origin.value_or(clock());
    // The packs of the sound before it follow this one, from the time at which the pictures begin: readers take a leap
    // of the clock for a break in the stream.
    if (first)
        m_clock.advance(m_picturesLater, MediaBase::kMpegTicksPerSecond);
    writePackHeader(out, stuffing);
}

void CPsWriter::beginTimedPicture(ByteWriter& out, uint64_t decodeOffset, uint64_t presentationOffset, uint8_t stuffing)
{
    // The first picture is where a counted clock would put it.
    if (!m_origin) {
        advance(0);
        m_origin = clock();
    }
    const uint64_t start = *m_origin;
    m_times = Times{start + decodeOffset - m_clockDelay, start + presentationOffset + m_ptsLead,
                    start + decodeOffset + m_ptsLead};
    writePackHeader(out, stuffing);
}

void CPsWriter::advance(uint32_t duration)
{
    if (!m_origin && m_startsWithSound)
        return;
    if (duration != 0)
        m_clock.advance(duration, MediaBase::kMpegTicksPerSecond);
    else
        m_clock.advance(1, m_format.frameRate);
}

void CPsWriter::writePicture(ByteWriter& out, ByteView picture, bool cutsAtStartCodes)
{
    const bool reordered = m_times && m_times->decode != m_times->presentation;
    writeVideoPackets(out, picture, cutsAtStartCodes, [&](bool first, size_t) {
        PesHeader header{.streamId = StreamId::kVideo, .pts = pts()};
        if (reordered || (first && !m_wroteDts))
            header.dts = m_times ? m_times->decode : clock() + m_dtsLead;
        return header;
    });
    m_wroteDts = true;
}

void CGaysPsWriter::nextKeyPicture(const PsVideoFormat& format, uint32_t duration, uint32_t leftOut)
{
    m_format = format;
    nextPicture(duration, leftOut);
    m_running = true;
}

void CGaysPsWriter::nextPicture(uint32_t duration, uint32_t leftOut)
{
    // The clock moves on by the picture before this one.
    if (m_running && m_lastDuration != 0)
        m_clock.advance(uint64_t{m_lastDuration} * (uint64_t{leftOut} + 1), MediaBase::kMpegTicksPerSecond);
    else if (m_running)
        m_clock.advance(uint64_t{leftOut} + 1, m_format.frameRate);
    m_lastDuration = duration;
}

void CGaysPsWriter::writePackHeader(ByteWriter& out, uint64_t ticks)
{
    constexpr uint32_t kMuxRate = 6106;
    MediaBase::writePackHeader(out, ticks, kMuxRate);
}

void CGaysPsWriter::writePicture(ByteWriter& out, ByteView picture, uint64_t pts)
{
    constexpr size_t kTimeFlagsOffset = 7;
    for (size_t at = 0; at < picture.size(); at += kPsPayloadSize) {
        const ByteView piece = picture.subspan(at, std::min(kPsPayloadSize, picture.size() - at));
        const size_t start = out.position();
        writePesHeader(out, {.streamId = StreamId::kVideo, .pts = at == 0 ? pts : 0}, piece.size());
        // The later pieces keep the bytes of a zero time stamp, but do not announce it.
        if (at != 0)
            out.at(start + kTimeFlagsOffset).u8(0);
        out.bytes(piece);
    }
}

void CGaysPsWriter::writeFirstPicture(ByteWriter& out, size_t streamStart, ByteView picture, uint64_t ticks,
                                      uint64_t pts)
{
    // Where the picture would put the four printable characters of a box's type into the box header that readers of
    // ISO media files see, as an encoder's text may, the stream is taken for such a file: a padding packet ahead of the
    // picture's pack takes those bytes instead.
    constexpr size_t kBoxTypeAt = kMisreadBoxHeaderEnd - 4;
    constexpr size_t kPackHeaderSize = 14;
    constexpr size_t kPacketHeaderSize = 6;
    const size_t packAt = out.position() - streamStart;
    const size_t pictureAt = packAt + kPackHeaderSize + MediaBase::kPesFixedHeaderSize + MediaBase::kPesTimestampSize;
    const ByteView firstPiece = picture.first(std::min(kPsPayloadSize, picture.size()));
    const bool readsAsBox = pictureAt <= kBoxTypeAt && kBoxTypeAt + 4 <= pictureAt + firstPiece.size() &&
                            std::ranges::all_of(firstPiece.subspan(kBoxTypeAt - pictureAt, 4),
                                                [](uint8_t byte) { return byte >= 0x20 && byte < 0x7F; });
    if (readsAsBox) {
        const size_t paddingSize = kMisreadBoxHeaderEnd - packAt - kPacketHeaderSize;
        out.be16(0);
        out.u8(1);
        out.u8(StreamId::kPadding);
        out.be16(static_cast<uint16_t>(paddingSize));
        out.fill(paddingSize, 0xFF);
    }
    writePackHeader(out, ticks);
    writePicture(out, picture, pts);
}

uint64_t CSoundAloneClock::next(int64_t presentationTime, uint64_t ticks, uint64_t origin)
{
    // Every frame at one time would be played over the first.
    uint64_t time = origin + m_length;
    if (presentationTime >= 0) {
        m_firstTime = m_firstTime.value_or(presentationTime);
        time = origin + static_cast<uint64_t>(std::max<int64_t>(presentationTime - *m_firstTime, 0));
    }
    m_length += ticks;
    return time;
}

uint64_t CPeerSoundClock::next(int64_t presentationTime, std::optional<uint64_t> ticks,
                               std::optional<int64_t> firstDecodeTime, uint64_t origin, uint64_t latest)
{
    // Sound that the source puts before the first picture starts with it: players cut what comes before.
    const bool timed = firstDecodeTime && presentationTime >= 0;
    const uint64_t offset =
        timed ? static_cast<uint64_t>(std::max<int64_t>(presentationTime - *firstDecodeTime, 0)) : 0;
    if (!ticks)
        return timed ? origin + offset : latest;
    const uint64_t start = m_start.value_or(origin + offset);
    m_start = start;
    m_length += static_cast<uint64_t>(m_gaps.before(presentationTime, static_cast<int64_t>(*ticks)));
    const uint64_t time = start + m_length;
    m_length += *ticks;
    return time;
}

} // namespace Zarvo::StreamPackage
