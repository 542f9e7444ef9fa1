#include "streamconvertor/formats/PSPackagings.h"

#include "streamconvertor/formats/EarlySound.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"

#include <utility>

namespace Zarvo::StreamConvertor {

using MediaBase::kMpegTicksPerSecond;
using StreamPackage::MpegStreamType;
using StreamPackage::peerVideoType;
using StreamPackage::PsVideoFormat;
using StreamPackage::standardVideoType;
using StreamPackage::writeAudioPackets;
using StreamPackage::writeSystemHeader;
using StreamParser::EncodeType;
using StreamParser::ParserFrameInfo;

namespace {

constexpr uint64_t kRequestsPerMap = 25;

size_t mpegAudioFrameCount(ByteView frames)
{
    size_t count = 0;
    for (auto header = MediaBase::parseMpegAudioHeader(frames); header && header->frameSize <= frames.size();
         header = MediaBase::parseMpegAudioHeader(frames), ++count)
        frames = frames.subspan(header->frameSize);
    return count;
}

PsVideoFormat formatOf(const ParserFrameInfo& keyFrame)
{
    const int frameRate = keyFrame.frameRate > 0 ? keyFrame.frameRate : StreamParser::kDefaultFrameRate;
    return {keyFrame.encodeType, static_cast<uint32_t>(keyFrame.width), static_cast<uint32_t>(keyFrame.height),
            static_cast<uint32_t>(frameRate)};
}

/// The decode and presentation times of a picture that has them, in ticks after the first picture's decode time,
/// which `first` keeps.
std::pair<uint64_t, uint64_t> sourceTimes(const ParserFrameInfo& frame, std::optional<int64_t>& first)
{
    const int64_t decodeTime = frame.decodeTime >= 0 ? frame.decodeTime : frame.presentationTime;
    first = first.value_or(decodeTime);
    return {static_cast<uint64_t>(std::max<int64_t>(decodeTime - *first, 0)),
            static_cast<uint64_t>(std::max<int64_t>(frame.presentationTime - *first, 0))};
}

/// In ticks of 90 kHz, where the stream says.
uint32_t durationOf(const ParserFrameInfo& frame)
{
    return frame.frameDuration > 0 ? static_cast<uint32_t>(frame.frameDuration) : 0;
}

uint32_t leftOutBefore(const ParserFrameInfo& picture)
{
    return static_cast<uint32_t>(std::max(picture.picturesLeftOut, 0));
}

/// In ticks of 90 kHz: as the stream says, or one frame at its rate.
uint32_t frameLengthOf(const ParserFrameInfo& picture)
{
    const uint32_t duration = durationOf(picture);
    return duration > 0 ? duration : kMpegTicksPerSecond / formatOf(picture).frameRate;
}

uint32_t reorderFramesOf(const ParserFrameInfo& picture)
{
    return static_cast<uint32_t>(std::max(picture.reorderFrames, 0));
}

/// How long a decoder holds back the pictures of a stream without times to put them in order, up to `bound` ticks.
uint32_t heldBackOf(const ParserFrameInfo& picture, uint32_t bound)
{
    return std::min(reorderFramesOf(picture) * frameLengthOf(picture), bound);
}

/// The times of a picture that has them, in ticks after the first picture's decode time.
StreamPackage::CSourcePictureTimes::Times timesOf(const ParserFrameInfo& picture,
                                                  StreamPackage::CSourcePictureTimes& times)
{
    return times.next(picture.presentationTime, picture.decodeTime, reorderFramesOf(picture), frameLengthOf(picture));
}

} // namespace

void CStdPSPackaging::soundLeads(int64_t presentationTime)
{
    m_pictureTimes.startWithSound(presentationTime);
    m_waiting.hold();
}

void CStdPSPackaging::packVideoKeyFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.setFormat(formatOf(frame));
    beginPicture(frame, out);
    writeSystemHeader(out);
    writeStreamMap(out);
    // Readers take the first time behind a pack's header for the start, and cut the sound before it: sound that
    // starts before the first picture goes first.
    if (!m_audioStart && (m_heldBack.value_or(0) > 0 || startsUntimedSound(frame) || frame.presentationTime < 0) &&
        m_audio.seen())
        m_waiting.hold();
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        m_writer.writePackHeader(pictures);
        writePicture(frame.payloadBytes(), pictures);
    });
}

void CStdPSPackaging::packVideoFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        beginPicture(frame, pictures);
        writePicture(frame.payloadBytes(), pictures);
    });
}

void CStdPSPackaging::beginPicture(const ParserFrameInfo& frame, ByteWriter& out)
{
    if (frame.presentationTime < 0) {
        m_heldBack = m_heldBack.value_or(heldBackOf(frame, kPtsLead));
        m_writer.beginPicture(out, 0, durationOf(frame), leftOutBefore(frame));
        return;
    }
    const auto times = timesOf(frame, m_pictureTimes);
    m_writer.delayClock(static_cast<uint64_t>(m_pictureTimes.lead()));
    m_writer.beginTimedPicture(out, static_cast<uint64_t>(times.decode), static_cast<uint64_t>(times.presentation));
}

void CStdPSPackaging::packAudioFrame(const ParserFrameInfo& frame, ByteWriter& out, bool withMap)
{
    m_audio.encode(frame, [&](const CMpegAudioTrack::Frames& sound) {
        packSound(sound, m_audio.firstPresentationTime(), out, withMap);
    });
}

void CStdPSPackaging::packAudioEnd(ByteWriter& out)
{
    packSound(m_audio.close().value_or(CMpegAudioTrack::Frames{}), -1, out, false, true);
    m_waiting.release(out);
}

void CStdPSPackaging::packSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out,
                                bool withMap, bool last)
{
    // GStreamer's parser of MPEG audio takes three frames in a row to know their format. Told before that of a gap in
    // the sound, as its reader of program streams tells it where pictures run ahead of the sound, it settles on a
    // format that no decoder of Layer II takes, and plays nothing. The sound begins with three frames in one packet,
    // or with three pieces of it where these do not begin at a frame.
    constexpr size_t kFramesToBegin = 3;
    if (!m_soundBegun && m_audio.streamType() == MpegStreamType::MpegAudio) {
        if (m_firstSound.empty()) {
            m_firstSoundTicks = sound.ticks;
            m_firstSoundTime = presentationTime;
        }
        append(m_firstSound, sound.data);
        m_firstSoundPieces += sound.data.empty() ? 0 : 1;
        const bool enough = mpegAudioFrameCount(m_firstSound) >= kFramesToBegin || m_firstSoundPieces >= kFramesToBegin;
        if (m_firstSound.empty() || (!enough && !last))
            return;
        m_soundBegun = true;
        writeSound({m_firstSound, m_firstSoundTicks}, m_firstSoundTime, out, withMap);
        return;
    }
    if (!sound.data.empty())
        writeSound(sound, presentationTime, out, withMap);
}

void CStdPSPackaging::writeSound(const CMpegAudioTrack::Frames& sound, int64_t presentationTime, ByteWriter& out,
                                 bool withMap)
{
    // The sound keeps its distance to the pictures where both have the source's times, and else starts with the first
    // picture's decode time, as far as the lead allows: players that hold pictures back to reorder them show the
    // first one later, players that take the times as they are show it at once. Players cut what would sound before
    // the first picture.
    if (!m_audioStart) {
        const std::optional<int64_t> firstDecodeTime = m_pictureTimes.origin();
        const int64_t offset = firstDecodeTime && presentationTime >= 0
                                   ? std::max<int64_t>(presentationTime - *firstDecodeTime, 0)
                                   : -int64_t{m_heldBack.value_or(0)};
        m_audioStart = static_cast<uint64_t>(m_writer.originPts() + offset - m_audio.encoderDelay());
    }
    // Untimed sound that plays before the first picture goes ahead of it, all of it: GStreamer's reader plays what
    // comes behind the picture from times of its own. Its packs' clock stands where the pictures begin, as it does
    // after them.
    const bool untimedLead = m_untimedSoundLength > 0;
    if (untimedLead && sound.ticks >= m_untimedSoundLength)
        m_waiting.release(out);
    // Ahead of the pictures that wait for timed sound, the clock stands where they begin.
    if (m_waiting.holding() && !untimedLead)
        MediaBase::writePackHeader(out, m_writer.originPts() - kPtsLead, StreamPackage::kPsMuxRate);
    else
        m_writer.writePackHeader(out);
    // Sound that comes later than the pictures wait for it finds a map that named the kind of sound it guessed; readers
    // take the kind that the map names when its first packet comes.
    if ((withMap && m_mapRequests++ % kRequestsPerMap == 0) || m_mappedSound != m_audio.streamType())
        writeStreamMap(out);
    writeAudioPackets(out, sound.data, *m_audioStart + sound.ticks);
    if (!untimedLead)
        m_waiting.release(out);
}

void CStdPSPackaging::writeStreamMap(ByteWriter& out)
{
    m_mappedSound = m_audio.streamType();
    writeFixedStreamMap(out, m_writer.format(), standardVideoType(m_writer.format().codec), *m_mappedSound);
}

void CStdPSPackaging::writePicture(ByteView picture, ByteWriter& out)
{
    m_writer.writePicture(out, picture, standardVideoType(m_writer.format().codec) == MpegStreamType::H264);
}

std::optional<CPeerSoundTrack::Frames> CPeerSoundTrack::encode(const ParserFrameInfo& frame)
{
    observe(frame);
    const ByteView payload = frame.payloadBytes();
    if (m_streamType != MpegStreamType::G711)
        return Frames{payload, StreamPackage::soundTicks(m_streamType, payload)};
    // The map's G.711 is A-law.
    const ByteView sound = frame.encodeType == EncodeType::G711A && frame.sampleRate == CAudioToG711A::kSampleRate
                               ? payload
                               : m_alaw.encode(frame).value_or(ByteView());
    if (sound.empty())
        return std::nullopt;
    return Frames{sound, StreamPackage::soundTicks(m_streamType, sound)};
}

void CPeerSoundTrack::observe(const ParserFrameInfo& frame)
{
    m_seen = true;
    // G.711 of every rate, and all that becomes it, is named G.711.
    m_streamType = StreamPackage::soundStreamType(frame.encodeType);
}

void CPeerSoundTrack::declare(EncodeType codec)
{
    if (!m_seen)
        m_streamType = StreamPackage::soundStreamType(codec);
}

void CGDPSPackaging::soundLeads(int64_t presentationTime)
{
    m_pictureTimes.startWithSound(presentationTime);
    m_waiting.hold();
}

void CGDPSPackaging::packVideoKeyFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_writer.setFormat(formatOf(frame));
    beginPicture(frame, out);
    writeStreamMap(out);
    // Readers take the first time behind a pack's header for the start: the picture opens a pack of its own, and
    // sound that starts before it goes first.
    if (!m_soundWritten && (m_heldBack.value_or(0) > 0 || startsUntimedSound(frame) || m_untimedSoundLeads) &&
        m_sound.seen())
        m_waiting.hold();
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        m_writer.writePackHeader(pictures, kPackStuffing);
        writePicture(frame.payloadBytes(), pictures);
    });
}

void CGDPSPackaging::packVideoFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        beginPicture(frame, pictures);
        writePicture(frame.payloadBytes(), pictures);
    });
}

void CGDPSPackaging::beginPicture(const ParserFrameInfo& frame, ByteWriter& out)
{
    if (frame.presentationTime < 0) {
        m_heldBack = m_heldBack.value_or(heldBackOf(frame, kPtsLead));
        return m_writer.beginPicture(out, kPackStuffing, durationOf(frame), leftOutBefore(frame));
    }
    const auto times = timesOf(frame, m_pictureTimes);
    m_writer.delayClock(static_cast<uint64_t>(m_pictureTimes.lead()));
    m_writer.beginTimedPicture(out, static_cast<uint64_t>(std::max<int64_t>(times.decode, 0)),
                               static_cast<uint64_t>(std::max<int64_t>(times.presentation, 0)), kPackStuffing);
}

void CGDPSPackaging::packAudioFrame(const ParserFrameInfo& frame, ByteWriter& out, bool withMap)
{
    const auto sound = m_sound.encode(frame);
    if (!sound)
        return;
    // Without the source's times, the sound starts where the first picture is decoded, as players that hold pictures
    // back to reorder them play it.
    const uint64_t origin = m_writer.originPts() - m_heldBack.value_or(0);
    const uint64_t pts =
        m_soundClock.next(frame.presentationTime, sound->ticks, m_pictureTimes.origin(), origin, m_writer.pts());
    m_soundWritten = true;
    // Untimed sound that plays before the first picture goes ahead of it, all of it: GStreamer's reader plays what
    // comes behind the picture from times of its own. Its packs' clock stands where the pictures begin, as it does
    // after them.
    if (m_untimedSoundLeads && pts >= m_writer.pts())
        m_waiting.release(out);
    // Ahead of the pictures that wait for timed sound, the clock stands where they begin.
    if (m_waiting.holding() && !m_untimedSoundLeads)
        MediaBase::writePackHeader(out, m_writer.originPts() - kPtsLead, StreamPackage::kPsMuxRate, kPackStuffing);
    else
        m_writer.writePackHeader(out, kPackStuffing);
    // Sound that comes later than the pictures wait for it, with no table of the source's to name it ahead, finds a map
    // that named the kind of sound it guessed; readers take the kind that the map names when its first packet comes.
    if ((withMap && m_mapRequests++ % kRequestsPerMap == 0) || m_mappedSound != m_sound.streamType())
        writeStreamMap(out);
    writeAudioPackets(out, sound->data, pts);
    if (!m_untimedSoundLeads)
        m_waiting.release(out);
}

void CGDPSPackaging::writeStreamMap(ByteWriter& out)
{
    m_mappedSound = m_sound.streamType();
    writeFixedStreamMap(out, m_writer.format(), peerVideoType(m_writer.format().codec), *m_mappedSound);
}

void CGDPSPackaging::writePicture(ByteView picture, ByteWriter& out) const
{
    constexpr size_t kWordSize = 4;
    StreamPackage::writeVideoPackets(out, picture, true, [&](bool first, size_t payloadSize) {
        MediaBase::PesHeader header{.streamId = MediaBase::StreamId::kVideo};
        if (first) {
            header.pts = m_writer.pts();
            header.dts = m_writer.reorderedDts();
        }
        header.stuffing = static_cast<uint8_t>((kWordSize - (header.size() + payloadSize) % kWordSize) % kWordSize);
        return header;
    });
}

void CGAYSPackaging::nextPicture(const ParserFrameInfo& frame)
{
    if (frame.presentationTime >= 0) {
        const bool first = !m_firstDecodeTime;
        std::tie(m_decodeTime, m_presentationTime) = sourceTimes(frame, m_firstDecodeTime);
        if (first && m_soundStart)
            m_lead = static_cast<uint64_t>(std::max<int64_t>(*m_firstDecodeTime - *m_soundStart, 0));
    } else {
        // Each picture lasts as long as the stream says, or one frame at its rate; the first is decoded at 0, and
        // shown after the pictures that a decoder holds back, as the sound from 0 on is heard.
        m_heldBack = m_heldBack.value_or(heldBackOf(frame, kMpegTicksPerSecond));
        const uint32_t duration = durationOf(frame);
        // Those left out before it lasted as long as it does.
        if (const uint32_t leftOut = leftOutBefore(frame); leftOut > 0 && duration > 0)
            m_countedClock.advance(uint64_t{leftOut} * duration, kMpegTicksPerSecond);
        else if (leftOut > 0)
            m_countedClock.advance(leftOut, m_format.frameRate);
        m_decodeTime = m_countedClock.now();
        m_presentationTime = m_decodeTime + *m_heldBack;
        if (duration > 0)
            m_countedClock.advance(duration, kMpegTicksPerSecond);
        else
            m_countedClock.advance(1, m_format.frameRate);
    }
}

void CGAYSPackaging::soundLeads(int64_t presentationTime)
{
    m_soundStart = presentationTime;
    m_waiting.hold();
}

void CGAYSPackaging::untimedSoundLeads(int64_t ticks)
{
    // The sound plays from 0, and the pictures start as much later.
    m_countedClock.advance(static_cast<uint64_t>(ticks), kMpegTicksPerSecond);
    m_untimedSoundLength = static_cast<uint64_t>(ticks);
}

void CGAYSPackaging::packVideoKeyFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    m_format = formatOf(frame);
    const bool opens = !std::exchange(m_opened, true);
    nextPicture(frame);
    // GStreamer starts at the first time behind a pack's header and cuts the sound before it: sound that leads the
    // pictures goes first, and the pictures wait for it. So does the untimed sound that begins where the first picture
    // is decoded, where a decoder holds that picture back.
    const bool soundUntimed = frame.presentationTime < 0 || startsUntimedSound(frame);
    if (opens && (m_presentationTime > m_decodeTime || m_untimedSoundLength > 0) && soundUntimed && m_sound.seen())
        m_waiting.hold();
    if (opens && !m_waiting.holding()) {
        const size_t start = out.position();
        writeHeaders(out, m_decodeTime);
        StreamPackage::CGaysPsWriter::writeFirstPicture(out, start, frame.payloadBytes(), m_decodeTime,
                                                        m_presentationTime + m_lead);
        return;
    }
    m_waiting.picture(out, [&](ByteWriter& pictures) {
        writeHeaders(pictures, m_decodeTime);
        writePicture(frame, pictures);
    });
}

void CGAYSPackaging::packVideoFrame(const ParserFrameInfo& frame, ByteWriter& out)
{
    nextPicture(frame);
    m_waiting.picture(out, [&](ByteWriter& pictures) { writePicture(frame, pictures); });
}

void CGAYSPackaging::writePicture(const ParserFrameInfo& frame, ByteWriter& out) const
{
    // The packs' clock runs behind the pictures by the lead of the sound, so that the sound that comes later in the
    // stream is still ahead of it.
    StreamPackage::CGaysPsWriter::writePackHeader(out, m_decodeTime);
    StreamPackage::CGaysPsWriter::writePicture(out, frame.payloadBytes(), m_presentationTime + m_lead);
}

void CGAYSPackaging::packAudioFrame(const ParserFrameInfo& frame, ByteWriter& out, bool /*withMap*/)
{
    const auto sound = m_sound.encode(frame);
    if (!sound)
        return;
    if (!std::exchange(m_soundWritten, true)) {
        // Sound that the pictures wait for opens the stream, where the clock stands at the first picture's decoding.
        // GStreamer takes the first time right behind a pack's header for the start, and that sound starts it.
        const bool opens = m_waiting.holding();
        // Where the sound comes with no times, the clock stands there from the start: readers take a leap of it for a
        // break in the stream.
        const uint64_t ticks = opens && m_untimedSoundLength == 0 ? 0 : m_decodeTime;
        writeHeaders(out, ticks);
        if (opens)
            StreamPackage::CGaysPsWriter::writePackHeader(out, ticks);
    }
    const std::optional<int64_t> origin =
        m_firstDecodeTime ? std::optional(*m_firstDecodeTime - static_cast<int64_t>(m_lead)) : std::nullopt;
    const uint64_t pts =
        m_soundClock.next(frame.presentationTime, sound->ticks, origin, 0, m_presentationTime + m_lead);
    writeAudioPackets(out, sound->data, pts);
    // GStreamer's reader tells the sound of a gap where the pictures run ahead of it, and its parser of MPEG audio,
    // told so before it knows the format, settles on one that no decoder takes: the pictures wait for all the sound
    // that plays before them.
    if (pts + sound->ticks.value_or(0) >= m_untimedSoundLength)
        m_waiting.release(out);
}

void CGAYSPackaging::writeHeaders(ByteWriter& out, uint64_t ticks) const
{
    // The peers of this flavour expect the height first.
    PsVideoFormat format = m_format;
    std::swap(format.width, format.height);
    StreamPackage::CGaysPsWriter::writePackHeader(out, ticks);
    writeSystemHeader(out);
    writeFixedStreamMap(out, format, peerVideoType(format.codec), m_sound.streamType());
}

} // namespace Zarvo::StreamConvertor
