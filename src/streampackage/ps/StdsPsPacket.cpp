#include "streampackage/ps/StdsPsPacket.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamPackage {

void CStdsPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.setFormat(PsVideoFormat::of(frame));
    const bool first = !m_firstPictureTime;
    const int64_t lead = first ? m_soundBeforePictures.leadOver(frame.decodingBegins()) : 0;
    if (lead == 0 && !(first && m_soundBeforePictures.untimedLeads(frame))) {
        packPicture(frame, true, out);
        return releaseSound(out);
    }
    // Timed sound that leads the first picture keeps its place: the pictures are as much later, and the packs' clock
    // as much behind them. Readers take the first time behind a pack's header for the start: that sound goes first,
    // behind a map that names it. So does untimed sound, which starts where the first picture is decoded, ahead of a
    // picture that a decoder holds back.
    if (lead > 0) {
        m_pictureTimes.startWithSound(*frame.decodingBegins() - lead);
        m_writer.delayClock(static_cast<uint64_t>(lead));
    }
    m_soundType = m_soundBeforePicturesType;
    m_firstPicture.clear();
    ByteWriter picture(m_firstPicture);
    packPicture(frame, true, picture);
    m_writer.writePackHeader(out);
    writeStreamMap(frame, out);
    releaseSound(out);
    out.bytes(m_firstPicture);
}

void CStdsPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    packPicture(frame, false, out);
    releaseSound(out);
}

bool CStdsPsPacket::PackAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    const MpegStreamType type = soundStreamType(frame.encodeType);
    if (type != MpegStreamType::MpegAudio && type != MpegStreamType::Aac)
        return false;
    if (!m_firstPictureTime)
        m_soundBeforePicturesType = type;
    m_soundBeforePictures.pass(frame, m_firstPictureTime.has_value(),
                               [&](const PackageFrameInfo& sound) { writeSound(sound, out); });
    return true;
}

void CStdsPsPacket::releaseSound(ByteWriter& out)
{
    m_soundBeforePictures.release([&](const PackageFrameInfo& sound) { writeSound(sound, out); });
}

void CStdsPsPacket::writeSound(const PackageFrameInfo& frame, ByteWriter& out)
{
    const MpegStreamType type = soundStreamType(frame.encodeType);
    const uint64_t pts = soundPts(frame);
    if (!m_firstPictureTime)
        m_writer.soundAloneAt(pts);
    m_writer.writePackHeader(out);
    // Readers take the sound for what the map names when its first packet comes.
    if (std::exchange(m_soundType, type) != type) {
        writeStreamMap(frame, out);
        if (!m_firstPictureTime && !std::exchange(m_openedSoundAlone, true))
            m_writer.openSoundAlone(out);
    }
    writeAudioPackets(out, frame.payload(), pts);
}

uint64_t CStdsPsPacket::soundPts(const PackageFrameInfo& sound)
{
    if (!m_firstPictureTime)
        return m_soundAlone.next(sound.presentationTime, AudioDuration(sound), m_writer.originPts());
    if (const auto firstDecodeTime = m_pictureTimes.origin(); firstDecodeTime && sound.presentationTime >= 0)
        return static_cast<uint64_t>(m_writer.originPts() + (sound.presentationTime - *firstDecodeTime));
    if (m_firstPictureTime && *m_firstPictureTime >= 0 && sound.presentationTime >= 0)
        return static_cast<uint64_t>(m_writer.originPts() + (sound.presentationTime - *m_firstPictureTime));
    // Where a muxer put untimed sound among the pictures says nothing of its time.
    if (const uint64_t duration = AudioDuration(sound); m_firstPictureTime && sound.presentationTime < 0 && duration) {
        const uint64_t pts = m_writer.originPts() + m_untimedSound;
        m_untimedSound += duration;
        return pts;
    }
    return m_writer.pts();
}

void CStdsPsPacket::writeStreamMap(const PackageFrameInfo& /*frame*/, ByteWriter& out) const
{
    writeFixedStreamMap(out, m_writer.format(), standardVideoType(m_writer.format().codec), m_soundType);
}

void CStdsPsPacket::beginPicture(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (frame.presentationTime < 0)
        return m_writer.beginPicture(out, 0, frame.frameDuration, frame.picturesLeftOut);
    // Pictures decoded in another order than shown get both times.
    const auto times = m_pictureTimes.next(frame);
    m_writer.beginTimedPicture(out, static_cast<uint64_t>(std::max<int64_t>(times.decode, 0)),
                               static_cast<uint64_t>(std::max<int64_t>(times.presentation, 0)));
}

void CStdsPsPacket::packPicture(const PackageFrameInfo& frame, bool withHeaders, ByteWriter& out)
{
    if (!m_firstPictureTime)
        m_firstPictureTime = frame.presentationTime;
    beginPicture(frame, out);
    if (withHeaders) {
        writeStreamMap(frame, out);
        writeSystemHeader(out);
        // Readers look for the first times in the packets right behind a pack's header.
        m_writer.writePackHeader(out);
    }
    m_writer.writePicture(out, frame.payload(), m_writer.format().codec != EncodeType::Mpeg4);
}

} // namespace Zarvo::StreamPackage
