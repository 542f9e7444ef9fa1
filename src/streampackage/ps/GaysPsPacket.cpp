#include "streampackage/ps/GaysPsPacket.h"

#include "mediabase/G711.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamPackage {

void CGaysPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextKeyPicture(PsVideoFormat::of(frame), frame.frameDuration, frame.picturesLeftOut);
    const bool first = !m_firstDecodeTime;
    nextTimes(frame);
    // Timed sound that leads the first picture keeps its place: the pictures are shown as much later, while the packs'
    // clock starts at the first picture. Readers take the first time right behind a pack's header for the start: that
    // sound goes first, behind headers that name it. So does untimed sound, which starts where the first picture is
    // decoded, ahead of a picture that a decoder holds back.
    if (first && m_times)
        m_lead = m_soundBeforePictures.leadOver(m_firstDecodeTime);
    if (first && (m_lead > 0 || (m_times && m_soundBeforePictures.untimedLeads(frame)))) {
        m_soundType = m_soundBeforePicturesType;
        writeHeaders(out);
        CGaysPsWriter::writePackHeader(out, packTicks());
        releaseSound(out);
    }
    const bool opens = !m_wroteHeaders;
    const size_t start = out.position();
    writeHeaders(out);
    // Readers take the first time behind a pack's header for the start: the picture opens a pack of its own.
    if (opens)
        CGaysPsWriter::writeFirstPicture(out, start, frame.payload(), packTicks(), presentationTicks());
    else
        writePicture(frame, out);
    releaseSound(out);
}

void CGaysPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    m_writer.nextPicture(frame.frameDuration, frame.picturesLeftOut);
    nextTimes(frame);
    writePicture(frame, out);
    releaseSound(out);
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

uint64_t CGaysPsPacket::presentationTicks() const
{
    return m_times ? m_times->second + static_cast<uint64_t>(m_lead) : m_writer.ticks();
}

void CGaysPsPacket::writePicture(const PackageFrameInfo& frame, ByteWriter& out) const
{
    CGaysPsWriter::writePackHeader(out, packTicks());
    CGaysPsWriter::writePicture(out, frame.payload(), presentationTicks());
}

bool CGaysPsPacket::PackAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    const bool g711 = frame.encodeType == EncodeType::G711A || frame.encodeType == EncodeType::G711U;
    if (soundStreamType(frame.encodeType) == MpegStreamType::G711 &&
        !(g711 && frame.sampleRate == kPeerG711Rate && frame.channels <= 1))
        return false;
    if (!m_firstDecodeTime)
        m_soundBeforePicturesType = soundStreamType(frame.encodeType);
    m_soundBeforePictures.pass(frame, m_firstDecodeTime.has_value(),
                               [&](const PackageFrameInfo& sound) { writeSound(sound, out); });
    return true;
}

void CGaysPsPacket::releaseSound(ByteWriter& out)
{
    m_soundBeforePictures.release([&](const PackageFrameInfo& sound) { writeSound(sound, out); });
}

void CGaysPsPacket::writeSound(const PackageFrameInfo& frame, ByteWriter& out)
{
    const MpegStreamType type = soundStreamType(frame.encodeType);
    // Readers take the sound for what the map names when its first packet comes.
    if (std::exchange(m_soundType, type) != type || !m_wroteHeaders)
        writeHeaders(out);
    // The peers' G.711 is A-law.
    ByteView sound = frame.payload();
    if (frame.encodeType == EncodeType::G711U) {
        m_alaw.resize(sound.size());
        std::ranges::transform(sound, m_alaw.begin(),
                               [](uint8_t code) { return MediaBase::linearToAlaw(MediaBase::ulawToLinear(code)); });
        sound = m_alaw;
    }
    const std::optional<int64_t> firstDecodeTime =
        m_firstDecodeTime && *m_firstDecodeTime >= 0 ? std::optional(*m_firstDecodeTime - m_lead) : std::nullopt;
    writeAudioPackets(
        out, sound,
        m_soundClock.next(frame.presentationTime, soundTicks(type, sound), firstDecodeTime, 0, presentationTicks()));
}

void CGaysPsPacket::writeHeaders(ByteWriter& out)
{
    m_wroteHeaders = true;
    CGaysPsWriter::writePackHeader(out, packTicks());
    writeSystemHeader(out);
    writeFixedStreamMap(out, m_writer.format(), peerVideoType(m_writer.format().codec), m_soundType);
}

} // namespace Zarvo::StreamPackage
