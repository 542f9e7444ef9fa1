#include "streamconvertor/formats/MP4StreamConv.h"

#include "mediabase/Pes.h"
#include "streampackage/mp4/Mp4Packet.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamConvertor {

using StreamPackage::PackageFrameInfo;
using StreamParser::EncodeType;
using StreamParser::FrameType;
using StreamParser::ParserFrameInfo;
using StreamParser::StreamType;

ConvertResult CMP4StreamConv::openOutput(int preheaderlen)
{
    m_reservedHeaderLength = std::max(preheaderlen, 0);
    m_video = Video::Awaited;
    m_stampedLength.clear();
    const StreamPackage::PackageStartInfo start{.reservedHeaderLength = static_cast<uint32_t>(m_reservedHeaderLength)};
    return startPacker(&start);
}

bool CMP4StreamConv::inputFrame(const ParserFrameInfo& source)
{
    m_ownFrames = isUntimedKitFrame(source);
    // The kit's own frames wait for the first sound, which tells how their pictures are timed.
    if (!m_ownFrames || !m_soundAwaited.waiting())
        return inputOwn(source);
    if (!m_soundAwaited.hold(source))
        return true;
    return releaseAwaited();
}

bool CMP4StreamConv::releaseAwaited()
{
    m_shownOrder.observeFirstSound(m_soundAwaited.held());
    bool written = false;
    for (const CWaitForSound::Held& each : m_soundAwaited.release())
        written = inputOwn(each.frame);
    return written;
}

bool CMP4StreamConv::inputOwn(const ParserFrameInfo& source)
{
    ParserFrameInfo frame = source;
    int64_t placesOn = 0;
    if (m_ownFrames && frame.frameType == FrameType::Video) {
        timeInOrderShown(frame);
        placesOn = m_shownOrder.placesOn();
    }
    if (m_ownFrames && waitsForPictureLength(frame, placesOn))
        return true;
    return inputTimed(frame, placesOn);
}

bool CMP4StreamConv::inputTimed(const ParserFrameInfo& frame, int64_t placesOn)
{
    if (frame.frameType == FrameType::Video)
        return inputVideo(frame, placesOn);
    // Sound from before the first picture would wait in the encoder, and then delay all the rest.
    if (frame.frameType == FrameType::Audio && (m_video == Video::Awaited || m_video == Video::Refused))
        m_earlySound.hold(frame);
    return frame.frameType == FrameType::Audio && m_video == Video::Started && inputAudio(onPictureClock(frame));
}

ParserFrameInfo CMP4StreamConv::onPictureClock(const ParserFrameInfo& sound)
{
    if (m_leadingSoundAt) {
        ParserFrameInfo timed = sound;
        timed.presentationTime = *std::exchange(m_leadingSoundAt, std::nullopt);
        return timed;
    }
    // The sound of the kit's own frames stamped beside the first picture is heard when that picture is shown; sound
    // that starts well after it keeps its stamp's distance from it.
    return m_ownFrames && m_shownOrder.soundTrails() ? m_shownOrder.onPictureClock(sound) : sound;
}

ConvertResult CMP4StreamConv::finish()
{
    if (m_soundAwaited.waiting())
        releaseAwaited();
    if (!m_untimed.empty())
        releaseUntimed(toldPictureLength());
    m_waitingPictures.clear();
    m_shownAhead.clear();
    m_nextShown = -1;
    const uint64_t before = m_aac.samplesOut();
    const ByteView tail = m_aac.close();
    m_aacRecord.paddingSamples = m_aac.padding();
    packAac(tail, before);
    m_aacRecord.paddingSamples = 0;
    CPackerStreamConv::finish();
    if (m_video == Video::Refused)
        m_outcome = kUnsupported;
    return m_outcome;
}

int64_t CMP4StreamConv::leadAsShown(const ParserFrameInfo& firstPicture) const
{
    if (!m_ownFrames || firstPicture.presentationTime < 0 || !m_stampsAsShown || m_shownOrder.soundTrails())
        return 0;
    return m_earlySound.stampedLeadOfTimed(firstPicture);
}

bool CMP4StreamConv::inputVideo(const ParserFrameInfo& frame, int64_t placesOn)
{
    PackageFrameInfo record = videoRecord(frame);
    const bool begins = StreamPackage::isSyncPicture(record.frameSubtype) &&
                        (m_video == Video::Awaited || m_video == Video::Refused) &&
                        StreamPackage::CMp4Packet::carriesVideo(record.encodeType);
    // The sound that leads the first picture plays before it: the pictures are shown late enough that it starts at 0
    // or after.
    // Only their presentation times move: the decoding order keeps its times, and the composition offsets grow.
    const int64_t lead = begins ? leadAsShown(frame) : 0;
    if (lead > 0) {
        ParserFrameInfo first = frame;
        m_shownOrder.showAfterLead(first, lead);
    }
    if (m_ownFrames && record.presentationTime >= 0)
        record.presentationTime += m_shownOrder.shownLate();
    if (!StreamPackage::isSyncPicture(record.frameSubtype)) {
        // Those of a stream cut within a group of pictures, whose codec is not told yet, are left out as though they
        // were not there.
        if (m_video != Video::Started && !tellsNoCodecYet(frame))
            m_earlySound.passOver();
        else if (m_video != Video::Started)
            m_earlySound.leaveOut();
        return m_video == Video::Started && packWhenWhole(record, placesOn);
    }
    packWaitingPictures();
    m_nextShown = record.presentationTime >= 0 && m_shownOrder.pictureLength() != 0
                      ? placeShown(record, placesOn) + m_shownOrder.pictureLength()
                      : -1;
    m_shownAhead.clear();

    const bool carried = StreamPackage::CMp4Packet::carriesVideo(record.encodeType);
    // Pictures that no file can carry begin none: one without a track would hold nothing to play.
    if (m_splitsOnChange && carried && changesFormat(record))
        split();
    m_lastKeyFrame = record;
    // In these the rate is a guess from one step of the time stamps, and changes with their jitter.
    if (frame.streamType == StreamType::Ts || frame.streamType == StreamType::Ps)
        m_lastKeyFrame.frameRate = 0;

    if (!carried) {
        if (m_video == Video::Awaited)
            m_video = Video::Refused;
        else if (m_video == Video::Started)
            m_video = Video::Interrupted;
        output().notify(kUnsupported);
        return false;
    }
    if (m_video != Video::Started && m_video != Video::Interrupted)
        record.soundLead = static_cast<uint32_t>(m_earlySound.stampedLead(frame));
    if (!pack(record))
        return false;
    const Video before = std::exchange(m_video, Video::Started);
    if (m_ownFrames && (before == Video::Awaited || before == Video::Refused))
        m_shownOrder.begin(frame);
    if (before == Video::Awaited || before == Video::Refused) {
        if (lead > 0)
            m_leadingSoundAt = record.presentationTime - lead;
        m_earlySound.release(
            frame, [this](const ParserFrameInfo& sound) { return inputAudio(onPictureClock(sound)); },
            StreamPackage::kLongestTrackOffset);
        m_leadingSoundAt.reset();
    }
    return true;
}

int64_t CMP4StreamConv::placeShown(const PackageFrameInfo& picture, int64_t placesOn) const
{
    return picture.presentationTime - placesOn * m_shownOrder.pictureLength();
}

bool CMP4StreamConv::packWhenWhole(const PackageFrameInfo& picture, int64_t placesOn)
{
    if (m_nextShown < 0 || picture.presentationTime < 0) {
        packWaitingPictures();
        return pack(picture);
    }
    const int64_t shown = placeShown(picture, placesOn);
    if (shown >= m_nextShown)
        m_shownAhead.insert(std::ranges::upper_bound(m_shownAhead, shown), shown);
    while (!m_shownAhead.empty() && m_shownAhead.front() <= m_nextShown) {
        m_nextShown = std::max(m_nextShown, m_shownAhead.front() + m_shownOrder.pictureLength());
        m_shownAhead.erase(m_shownAhead.begin());
    }
    // Pictures that come in the order shown wait for none: copying each would cost a copy of the whole stream.
    if (m_shownAhead.empty() && m_waitingPictures.empty()) {
        pack(picture);
        return true;
    }
    WaitingPicture& waiting = m_waitingPictures.emplace_back(WaitingPicture{picture, copyOf(picture.payload())});
    waiting.record.setPayload(waiting.data);
    if (m_shownAhead.empty())
        packWaitingPictures();
    return true;
}

void CMP4StreamConv::packWaitingPictures()
{
    for (WaitingPicture& each : m_waitingPictures) {
        each.record.setPayload(each.data);
        pack(each.record);
    }
    m_waitingPictures.clear();
}

void CMP4StreamConv::timeInOrderShown(ParserFrameInfo& picture)
{
    m_shownOrder.time(picture);
    if (m_shownOrder.pictureLength() == 0)
        return;
    if (picture.presentationTime >= 0) {
        // Reordered pictures come in the order decoded, but a sender may have stamped them in the order shown.
        const auto stamp = static_cast<uint16_t>(picture.timestamp);
        m_stampsAsShown |= m_lastStamp && static_cast<int16_t>(stamp - *m_lastStamp) < 0;
        m_lastStamp = stamp;
        m_stampedLength.add(stamp);
        m_stampedAsShown.add(stamp, picture.presentationTime / m_shownOrder.pictureLength());
    } else {
        // Those shown as they come take the length that their own times give, where these tell one: at 30000/1001 a
        // second the header states 30 or 29, or where the rate is not measured yet, a default.
        m_stampedLength.addAfter(static_cast<uint16_t>(picture.timestamp),
                                 static_cast<uint32_t>(std::max(picture.picturesLeftOut, 0)));
        picture.frameDuration = static_cast<int32_t>(m_stampedLength.length().value_or(m_shownOrder.pictureLength()));
    }
    // The sound stamped beside the first picture is heard when that picture is shown, as where the pictures are left
    // untimed, not when it is decoded: the pictures are shown by their presentation times alone.
    picture.decodeTime = -1;
    picture.reorderFrames = 0;
}

bool CMP4StreamConv::waitsForPictureLength(const ParserFrameInfo& frame, int64_t placesOn)
{
    // The times of reordered pictures are written as they come: they wait for their length, and the sound with them.
    const bool reordered = frame.frameType == FrameType::Video && frame.presentationTime >= 0;
    if (m_lengthTold || (!reordered && m_untimed.empty()))
        return false;
    UntimedFrame& held = m_untimed.emplace_back(UntimedFrame{frame, copyOf(frame.payloadBytes()), placesOn});
    held.frame.setFrameAndPayload(held.data);
    m_untimedBytes += held.data.size();
    // Where the stamps never fit a rate, as those of a variable one, the rate stated stands.
    constexpr size_t kMostUntimed = 600;
    constexpr size_t kMostUntimedBytes = size_t{32} << 20;
    const auto told = toldPictureLength();
    if (told || m_untimed.size() >= kMostUntimed || m_untimedBytes >= kMostUntimedBytes)
        releaseUntimed(told);
    return true;
}

void CMP4StreamConv::releaseUntimed(std::optional<uint32_t> length)
{
    m_lengthTold = true;
    const int64_t grid = m_shownOrder.pictureLength();
    const int64_t told = length && grid != 0 ? int64_t{*length} : grid;
    if (told != 0)
        m_shownOrder.setPictureLength(static_cast<int32_t>(told));
    std::vector<UntimedFrame> held = std::move(m_untimed);
    m_untimed.clear();
    m_untimedBytes = 0;
    for (UntimedFrame& each : held) {
        ParserFrameInfo& frame = each.frame;
        frame.setFrameAndPayload(each.data);
        // Their times are whole pictures of the length that the rate stated.
        if (frame.frameType == FrameType::Video && frame.presentationTime >= 0 && grid != 0) {
            frame.presentationTime = frame.presentationTime / grid * told;
            frame.frameDuration = static_cast<int32_t>(told);
        }
        inputTimed(frame, each.placesOn);
    }
}

bool CMP4StreamConv::inputAudio(const ParserFrameInfo& frame)
{
    if (frame.encodeType == EncodeType::Aac || StreamParser::isMpegAudio(frame.encodeType))
        return pack(audioRecord(frame));

    const auto samples = m_aac.decode(frame);
    if (!m_aac.isOpen()) {
        // Two bits for each sample of the source. Encoded at a higher rate, each frame spends more of them on its
        // side information: with the same bits a second, 8 kHz sound encoded at 48 kHz keeps 7 dB less of its
        // signal over the noise.
        const int64_t bitsPerSample = CAacEncoder::encodedRate(frame.sampleRate) > frame.sampleRate ? 4 : 2;
        const auto bitRate = static_cast<int>(bitsPerSample * frame.sampleRate);
        const uint64_t speakers = samples ? samples->speakers : 0;
        if (m_aac.open({frame.sampleRate, frame.channels, bitRate, speakers}) != AacResult::Ok)
            return false;
        m_aacRecord = audioRecord(frame);
        m_aacRecord.encodeType = EncodeType::Aac;
        m_aacRecord.sampleRate = static_cast<uint32_t>(m_aac.outputRate());
        m_aacStart = frame.presentationTime;
        m_soundGaps = StreamPackage::CSoundGaps();
    }
    if (!samples)
        return false;
    // The encoder holds the end of the sound before a gap that the source leaves in it: that ends there, and the
    // sound after begins a frame of its own, at its time, where the packer keeps the gap.
    if (m_soundGaps.before(frame.presentationTime, samples->ticks()) > 0) {
        const uint64_t before = m_aac.samplesOut();
        packAac(m_aac.restart(), before);
        m_aacStart = frame.presentationTime;
    }
    const uint64_t before = m_aac.samplesOut();
    const auto encoded = m_aac.encode(*samples);
    if (encoded)
        packAac(*encoded, before);
    return encoded.has_value();
}

/// What the last key frame did not state cannot have changed.
bool CMP4StreamConv::changesFormat(const PackageFrameInfo& keyFrame) const
{
    const PackageFrameInfo& last = m_lastKeyFrame;
    const bool hadSize = last.width != 0 || last.height != 0;
    // The kit's own frames state whole rates, measured ones a whole frame up or down now and then to keep their mean
    // right (29, 30, 30... for 30000/1001): that is no other rate.
    const uint32_t apart = std::max(last.frameRate, keyFrame.frameRate) - std::min(last.frameRate, keyFrame.frameRate);
    return (last.frameRate != 0 && apart > (m_ownFrames ? 1U : 0U)) ||
           (last.encodeType != EncodeType::Unknown && last.encodeType != keyFrame.encodeType) ||
           (hadSize && (last.width != keyFrame.width || last.height != keyFrame.height));
}

void CMP4StreamConv::split()
{
    finish();
    if (openOutput(m_reservedHeaderLength) != kOk)
        output().fail();
}

/// The packer makes a sample of each ADTS frame.
void CMP4StreamConv::packAac(ByteView adtsFrames, uint64_t samplesBefore)
{
    if (adtsFrames.empty())
        return;
    const auto rate = static_cast<uint64_t>(m_aac.outputRate());
    m_aacRecord.presentationTime =
        m_aacStart < 0 || rate == 0
            ? -1
            : m_aacStart + static_cast<int64_t>(samplesBefore * MediaBase::kMpegTicksPerSecond / rate);
    m_aacRecord.setPayload(adtsFrames);
    pack(m_aacRecord);
}

} // namespace Zarvo::StreamConvertor
