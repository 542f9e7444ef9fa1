#include "streampackage/ps/GaysPsPacket.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamPackage {

void CGaysPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextKeyPicture(PsVideoFormat::of(frame), frame.frameDuration);
    nextTimes(frame);
    writeHeaders(out);
    // Readers take the first time behind a pack's header for the start: the picture opens a pack of its own.
    writePicture(frame, out);
}

void CGaysPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextPicture(frame.frameDuration);
    nextTimes(frame);
    writePicture(frame, out);
}

void CGaysPsPacket::nextTimes(const PackageFrameInfo& frame)
{
    if (frame.presentationTime < 0 || (m_firstDecodeTime && *m_firstDecodeTime < 0)) {
        m_firstDecodeTime = m_firstDecodeTime.value_or(-1);
        m_times.reset();
        return;
    }
    // Pictures keep the source's times, from the first one's decoding on.
    const int64_t decodeTime = frame.decodeTime >= 0 ? frame.decodeTime : frame.presentationTime;
    const int64_t first = m_firstDecodeTime.value_or(decodeTime);
    m_firstDecodeTime = first;
    m_times = {static_cast<uint64_t>(std::max<int64_t>(decodeTime - first, 0)),
               static_cast<uint64_t>(std::max<int64_t>(frame.presentationTime - first, 0))};
}

uint64_t CGaysPsPacket::packTicks() const
{
    return m_times ? m_times->first : m_writer.ticks();
}

void CGaysPsPacket::writePicture(const PackageFrameInfo& frame, ByteWriter& out) const
{
    CGaysPsWriter::writePackHeader(out, packTicks());
    CGaysPsWriter::writePicture(out, frame.payload(), m_times ? m_times->second : m_writer.ticks());
}

bool CGaysPsPacket::PackAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    const MpegStreamType type = soundStreamType(frame.encodeType);
    const bool carried = type != MpegStreamType::G711 || frame.encodeType == EncodeType::G711U ||
                         (frame.encodeType == EncodeType::G711A && frame.sampleRate == 8000);
    if (!carried)
        return false;
    // Readers take the sound for what the map names when its first packet comes.
    if (std::exchange(m_soundType, type) != type)
        writeHeaders(out);
    // Sound with the source's times keeps its distance to the first picture's decoding, up to its start; other sound
    // goes with the latest picture.
    uint64_t pts = m_times ? m_times->second : m_writer.ticks();
    if (m_firstDecodeTime && *m_firstDecodeTime >= 0 && frame.presentationTime >= 0)
        pts = static_cast<uint64_t>(std::max<int64_t>(frame.presentationTime - *m_firstDecodeTime, 0));
    writeAudioPackets(out, frame.payload(), pts);
    return true;
}

void CGaysPsPacket::writeHeaders(ByteWriter& out) const
{
    CGaysPsWriter::writePackHeader(out, packTicks());
    writeSystemHeader(out);
    writeFixedStreamMap(out, m_writer.format(), peerVideoType(m_writer.format().codec), m_soundType);
}

} // namespace Zarvo::StreamPackage
