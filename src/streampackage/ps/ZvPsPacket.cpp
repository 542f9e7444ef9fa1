#include "streampackage/ps/ZvPsPacket.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint64_t kAudioFramesPerMap = 25;
constexpr uint16_t kDescriptorSize = 20;
constexpr uint16_t kEntrySize = 4 + kDescriptorSize;

/// Added to the numbers in a descriptor, which keeps runs of zeros out of it.
constexpr uint32_t kBias = 0x1234;

void beginEntry(ByteWriter& out, MpegStreamType type, uint8_t streamId, uint16_t codecCode)
{
    constexpr uint16_t kVersion = 1;
    writeStreamMapEntryHead(out, type, streamId, kDescriptorSize);
    out.text("ZVSE");
    out.be16(kVersion);
    out.be16(codecCode);
}

} // namespace

void CZvPsPacket::PackKeyFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    static constexpr std::pair<EncodeType, VideoEntry> kEntries[] = {
        {EncodeType::Mpeg4, {MpegStreamType::Mpeg4, 1}},
        {EncodeType::H264Device, {MpegStreamType::H264, 2}},
        {EncodeType::Jpeg, {MpegStreamType::Jpeg, 5}},
        {EncodeType::H264, {MpegStreamType::H264, 8}},
        {EncodeType::Mpeg2, {MpegStreamType::Mpeg2Video, 9}},
        {EncodeType::Svac, {MpegStreamType::Svac, 11}},
        {EncodeType::H265, {MpegStreamType::H265, 12}},
        {EncodeType::PrivateVideo, {MpegStreamType::PrivateVideo, 2}},
    };
    for (const auto& [codec, entry] : kEntries) {
        if (codec == frame.encodeType)
            m_videoEntry = entry;
    }
    packPicture(frame, out, [&](ByteWriter& pictures) { CStdsPsPacket::PackKeyFrame(frame, pictures); });
}

void CZvPsPacket::PackFrame(const PackageFrameInfo& frame, ByteWriter& out)
{
    packPicture(frame, out, [&](ByteWriter& pictures) { CStdsPsPacket::PackFrame(frame, pictures); });
}

template <class Write>
void CZvPsPacket::packPicture(const PackageFrameInfo& frame, ByteWriter& out, const Write& write)
{
    const bool first = !m_firstPictureTime;
    countPicture(frame);
    const bool soundWaits = !m_soundBeforePictures.empty();
    m_waiting.picture(out, write);
    if (first && soundWaits)
        writeSoundBeforePictures(out);
}

bool CZvPsPacket::PackAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (frame.encodeType != EncodeType::Aac && !StreamParser::isMpegAudio(frame.encodeType))
        return false;
    m_lastAudio = frame;
    // Sound that comes before the first picture waits for it, for ten seconds of sound at most: players cut what
    // comes before the first picture's time, and the pictures start as much later as timed sound leads them. The
    // parser gives out reordered pictures a dozen pictures on, which is seconds of sound at a time-lapse camera's rate.
    // Sound alone goes out after that, on a clock of its own that the packs follow: untimed sound too waits, so that
    // the packs of a muxer's sound before its pictures, which start with it, do not run ahead of them.
    if (!m_firstPictureTime) {
        constexpr int64_t kLongestWait = int64_t{90000} * 10;
        const bool timed = frame.presentationTime >= 0;
        const int64_t waited = timed ? m_soundBeforePictures.leadOver(frame.presentationTime) : m_untimedWait;
        if (waited < kLongestWait && m_soundBeforePictures.hold(frame)) {
            m_untimedWait += timed ? 0 : static_cast<int64_t>(AudioDuration(frame));
            return true;
        }
        writeSoundBeforePictures(out);
    }
    // Sound timed beside timed pictures keeps the order in which the source gives them.
    if (frame.presentationTime >= 0 && m_pictureClock)
        m_waiting.release(out);
    writeAudio(frame, out);
    m_waiting.release(out);
    return true;
}

void CZvPsPacket::PackEnd(ByteWriter& out)
{
    writeSoundBeforePictures(out);
    m_waiting.release(out);
}

void CZvPsPacket::writeSoundBeforePictures(ByteWriter& out)
{
    m_soundBeforePictures.release([&](const PackageFrameInfo& sound) { writeAudio(sound, out); });
    m_waiting.release(out);
}

void CZvPsPacket::writeAudio(const PackageFrameInfo& frame, ByteWriter& out)
{
    // Sound with the source's times keeps its distance to the first picture. Untimed sound runs by its length from the
    // first picture's decoding, beside untimed pictures and beside those that are timed by their order (an AVI's);
    // other sound goes with the latest picture.
    const bool timedPictures = m_firstPictureTime && m_timedPictures;
    uint64_t pts = writer().pts() - m_untimedHeldBack;
    if (timedPictures && frame.presentationTime >= 0)
        pts = static_cast<uint64_t>(writer().originPts() + (frame.presentationTime - *m_firstPictureTime));
    else if (m_firstPictureTime && (!timedPictures || m_pictureClock) && frame.presentationTime < 0 &&
             AudioDuration(frame) != 0)
        pts = writer().originPts() - m_untimedHeldBack + m_untimedSound;
    if (!m_firstPictureTime) {
        pts = m_soundAlone.next(frame.presentationTime, AudioDuration(frame), writer().originPts());
        writer().startWithSound();
        writer().soundAloneAt(pts);
    }
    m_untimedSound += AudioDuration(frame);

    writer().writePackHeader(out);
    if (m_audioFrames++ % kAudioFramesPerMap == 0) {
        writeStreamMap(frame, out);
        // Readers take the first time right behind a pack's header for the start.
        if (m_waiting.holding())
            writer().writePackHeader(out);
        else if (!m_firstPictureTime && m_audioFrames == 1)
            writer().openSoundAlone(out);
    }
    writeAudioPackets(out, frame.payload(), pts);
}

void CZvPsPacket::countPicture(const PackageFrameInfo& frame)
{
    ++m_videoFrames;
    if (!m_firstPictureTime) {
        m_firstPictureTime = frame.presentationTime;
        // Pictures keep the distances of the source's times, which may vary, or where these hide that the pictures
        // are reordered, their presentation times.
        m_timedPictures = frame.presentationTime >= 0;
        if (m_timedPictures) {
            if (!frame.hidesReordering())
                m_pictureClock.emplace();
            m_lead = m_soundBeforePictures.leadOver(frame.decodingBegins());
            // Sound that went out alone, as what waited longer than a wait may, is as far ahead of the pictures.
            if (const auto soundAlone = m_soundAlone.firstTime())
                m_lead = std::max(m_lead, *frame.decodingBegins() - *soundAlone);
            m_firstPictureTime = *frame.decodingBegins() - m_lead;
            writer().delayClock(static_cast<uint64_t>(m_lead));
        }
        // Players show untimed pictures that they reorder as late as they hold them back, and sound from the first
        // picture's decoding: that sound goes first. So does untimed sound beside timed pictures that a decoder holds
        // back (an AVI's, timed by their order).
        // Untimed sound that came before untimed pictures plays from the start until the first of them: what the
        // caller still holds, what waits here, and what went out alone. That goes first too.
        const int64_t waiting = m_soundBeforePictures.empty() ? 0 : m_untimedWait;
        const uint64_t untimedLead = frame.presentationTime < 0 ? frame.soundLead + waiting + m_untimedSound : 0;
        if (frame.presentationTime < 0) {
            m_untimedHeldBack = static_cast<uint32_t>(std::min<int64_t>(frame.heldBack(), kDtsLead));
            writer().startPicturesLater(untimedLead);
        }
        if (m_untimedHeldBack > 0 || (m_pictureClock && frame.heldBack() > 0) || !m_soundBeforePictures.empty() ||
            untimedLead > 0)
            m_waiting.hold();
    }
    const bool hasOwnTime = frame.timestamp != 0 || frame.frameRate == 0;
    const uint64_t seconds = hasOwnTime ? frame.timestamp / 1000 : m_videoFrames / frame.frameRate;
    m_currentTime = m_creationTime + static_cast<int64_t>(seconds);
}

void CZvPsPacket::beginPicture(const PackageFrameInfo& frame, ByteWriter& out)
{
    if (!m_pictureClock && m_timedPictures && frame.presentationTime >= 0) {
        const auto times = pictureTimes().next(frame);
        return writer().beginTimedPicture(out, static_cast<uint64_t>(times.decode + m_lead),
                                          static_cast<uint64_t>(times.presentation + m_lead));
    }
    // A stated frame length steps the clock, where a rate of whole pictures a second would drift.
    if (!m_pictureClock)
        return writer().beginPicture(out, 0, static_cast<uint32_t>(frame.frameDuration), frame.picturesLeftOut);
    const int64_t decoded = m_pictureClock->timeOf(frame) + m_lead;
    const int64_t shown = decoded + (frame.statesReordering() ? frame.shownAfterDecoding() : 0);
    writer().beginTimedPicture(out, static_cast<uint64_t>(decoded), static_cast<uint64_t>(shown));
}

void CZvPsPacket::writeStreamMap(const PackageFrameInfo& frame, ByteWriter& out) const
{
    const uint32_t dateTime = packDateTime(frame.utcTime != 0 ? frame.utcTime : m_currentTime);
    const bool hasAudio = m_audioFrames > 0 || !m_soundBeforePictures.empty();
    const uint16_t entriesSize = hasAudio ? 2 * kEntrySize : kEntrySize;
    writeStreamMapHead(out, entriesSize, entriesSize);
    writeVideoEntry(out, dateTime);
    if (hasAudio)
        writeAudioEntry(out, dateTime);
    out.be32(0);
}

void CZvPsPacket::writeVideoEntry(ByteWriter& out, uint32_t dateTime) const
{
    constexpr uint16_t kRateDenominator = 10;
    const PsVideoFormat& format = writer().format();
    beginEntry(out, m_videoEntry.type, MediaBase::StreamId::kVideo, m_videoEntry.codecCode);
    out.be16(static_cast<uint16_t>(format.width + kBias));
    out.be16(static_cast<uint16_t>(format.height + kBias));
    out.be16(static_cast<uint16_t>(format.frameRate * kRateDenominator));
    out.be16(kRateDenominator);
    out.be32(dateTime);
}

void CZvPsPacket::writeAudioEntry(ByteWriter& out, uint32_t dateTime) const
{
    const EncodeType codec = m_lastAudio.encodeType;
    beginEntry(out, codec == EncodeType::Aac ? MpegStreamType::Aac : MpegStreamType::MpegAudio,
               MediaBase::StreamId::kAudio, static_cast<uint16_t>(codec));
    out.be32(m_lastAudio.sampleRate + kBias);
    out.be16(static_cast<uint16_t>(m_lastAudio.bitsPerSample + kBias));
    out.be16(static_cast<uint16_t>(m_lastAudio.channels + kBias));
    out.be32(dateTime);
}

} // namespace Zarvo::StreamPackage
