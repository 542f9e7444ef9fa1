#include "streampackage/ps/GaysPsPacket.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamPackage {

void CGaysPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextKeyPicture(PsVideoFormat::of(frame), frame.frameDuration);
    m_firstPictureTime = m_firstPictureTime.value_or(frame.presentationTime);
    writeHeaders(out);
    // Readers take the first time behind a pack's header for the start: the picture opens a pack of its own.
    m_writer.writePackHeader(out);
    m_writer.writePicture(out, frame.payload());
}

void CGaysPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextPicture(frame.frameDuration);
    m_writer.writePackHeader(out);
    m_writer.writePicture(out, frame.payload());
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
    // Sound with the source's times keeps its distance to the first picture, up to its start; other sound goes with
    // the latest picture.
    uint64_t pts = m_writer.ticks();
    if (m_firstPictureTime && *m_firstPictureTime >= 0 && frame.presentationTime >= 0)
        pts = static_cast<uint64_t>(std::max<int64_t>(frame.presentationTime - *m_firstPictureTime, 0));
    writeAudioPackets(out, frame.payload(), pts);
    return true;
}

void CGaysPsPacket::writeHeaders(ByteWriter& out) const
{
    m_writer.writePackHeader(out);
    writeSystemHeader(out);
    writeFixedStreamMap(out, m_writer.format(), peerVideoType(m_writer.format().codec), m_soundType);
}

} // namespace Zarvo::StreamPackage
