#include "streamconvertor/formats/ZVPSStreamConv.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
#include "streampackage/MediaClock.h"
#include "streampackage/mp4/Movie.h"
#include "streampackage/ps/ProgramStream.h"

#include <algorithm>

namespace Zarvo::StreamConvertor {

using StreamParser::EncodeType;
using StreamParser::FrameType;

namespace {

bool beginsPictures(const StreamParser::ParserFrameInfo& picture)
{
    return StreamParser::isKeyFrame(picture.frameSubType);
}

/// A whole frame of sound at the front of some bytes: its size, and how many samples of each channel it holds at
/// which rate.
struct SoundFrame {
    size_t size = 0;
    uint32_t samples = 0;
    uint32_t sampleRate = 0;
};

std::optional<SoundFrame> frameAtFront(ByteView sound, bool isAac)
{
    std::optional<SoundFrame> frame;
    if (isAac) {
        if (const auto header = MediaBase::parseAdtsHeader(sound))
            frame = SoundFrame{header->frameSize, MediaBase::kAacSamplesPerFrame,
                               static_cast<uint32_t>(MediaBase::aacSampleRate(header->config.samplingFrequencyIndex))};
    } else if (const auto header = MediaBase::parseMpegAudioHeader(sound)) {
        frame = SoundFrame{header->frameSize, header->samples, header->sampleRate};
    }
    if (!frame || frame->size == 0 || frame->size > sound.size() || frame->sampleRate == 0)
        return std::nullopt;
    return frame;
}

} // namespace

bool CZVPSStreamConv::inputFrame(const StreamParser::ParserFrameInfo& source)
{
    // A program stream has no place for the pixels' shape that the source's container alone states.
    const StreamParser::ParserFrameInfo frame = m_pixelShape.shaped(source);
    const bool isVideo = frame.frameType == FrameType::Video;
    if (!m_waiting.waiting() || (isVideo && !StreamPackage::isMpegSystemsVideo(frame.encodeType)) ||
        (!isVideo && frame.frameType != FrameType::Audio))
        return input(frame);
    // Past the first sound, a first picture that may or may not be held back waits for the next to tell which.
    return !m_waiting.hold(frame) || !m_shownOrder.foresee(m_waiting.held()) || release();
}

bool CZVPSStreamConv::release()
{
    m_shownOrder.observeFirstSound(m_waiting.held());
    // The first picture tells whether the sound beside it is encoded here, even where that sound comes after it.
    for (const auto& each : m_waiting.held()) {
        if (each.frame.frameType == FrameType::Audio) {
            m_audio.observe(each.frame);
            break;
        }
    }
    m_shownOrder.foresee(m_waiting.held());
    return m_waiting.writeSoundFirst(beginsPictures,
                                     [this](const StreamParser::ParserFrameInfo& frame) { return input(frame); });
}

bool CZVPSStreamConv::input(const StreamParser::ParserFrameInfo& source)
{
    // The kit's own frames come in the order decoded: where their stream reorders pictures, these are timed by their
    // place in the order shown.
    StreamParser::ParserFrameInfo frame = m_shownOrder.shown(source);
    if (frame.frameType == FrameType::Video && !StreamPackage::isMpegSystemsVideo(frame.encodeType)) {
        m_refused = true;
        return false;
    }
    if (frame.frameType == FrameType::Video) {
        const bool starts = m_pictures == Pictures::Awaited && beginsPictures(frame);
        // The sound that leads the first of them by their stamps keeps its lead.
        if (starts && isUntimedKitFrame(source))
            m_shownOrder.showAfterLead(frame, m_earlySound.stampedLeadOfTimed(frame));
        if (starts && isKitFrame(frame))
            m_shownOrder.begin(frame);
        if (m_pictures == Pictures::Awaited && !starts)
            m_earlySound.passOver();
        // Timed sound that a muxer sends ahead of the first picture goes before it: the packer places it by its time
        // against that picture. Other sound goes with the picture.
        const auto releaseSound = [&](int64_t longestLead) {
            m_pictures = Pictures::Started;
            m_earlySound.release(
                frame, [this](const StreamParser::ParserFrameInfo& sound) { return inputSound(sound); }, longestLead);
        };
        m_audio.picture(frame.presentationTime);
        // Pictures beside sound that is encoded here start as much later as the encoder delays it, once and for good,
        // before any sound is packed: the sound starts at its time. Untimed sound beside timed pictures plays by its
        // length from the first one's decoding, unless their times hide that they are reordered.
        StreamPackage::PackageFrameInfo record = videoRecord(frame);
        if (starts) {
            m_encoderDelay = m_audio.encoderDelay();
            if (!record.hidesReordering())
                m_untimedSoundStart = record.decodingBegins();
        }
        record = delayed(record);
        const bool timedSound = m_earlySound.firstTime().has_value();
        if (starts && timedSound)
            releaseSound(StreamPackage::kLongestTrackOffset);
        if (starts && frame.presentationTime < 0)
            record.soundLead = static_cast<uint32_t>(m_earlySound.stampedLead(frame) + m_encoderDelay);
        const bool packed = pack(record);
        if (starts && !timedSound)
            releaseSound(0);
        return packed;
    }
    if (frame.frameType != FrameType::Audio)
        return false;
    if (m_pictures == Pictures::Awaited) {
        // About two seconds of sound frames.
        constexpr size_t kMostHeld = 100;
        m_audio.observe(frame);
        m_earlySound.hold(frame);
        if (m_earlySound.size() < kMostHeld)
            return false;
        m_pictures = Pictures::None;
        bool packed = false;
        m_earlySound.releaseAll([&](const StreamParser::ParserFrameInfo& sound) { packed |= inputSound(sound); });
        return packed;
    }
    return inputSound(frame);
}

bool CZVPSStreamConv::inputSound(const StreamParser::ParserFrameInfo& source)
{
    const StreamParser::ParserFrameInfo frame = m_shownOrder.onPictureClock(source);
    bool packed = false;
    m_audio.encode(frame, [&](const CMpegAudioTrack::Frames& sound) {
        StreamPackage::PackageFrameInfo record = audioRecord(frame);
        // AAC passes as it is; anything else is MPEG audio by now.
        const bool isAac = m_audio.streamType() == MediaBase::MpegStreamType::Aac;
        record.encodeType = isAac ? EncodeType::Aac : EncodeType::MpegAudio;
        if (!isAac && (!isMpegAudio(frame.encodeType) || frame.sampleRate <= 0))
            record.sampleRate = CMpegAudioTrack::kSampleRate;
        // The first frame that comes out holds the first sound given. Untimed sound that is encoded here beside timed
        // pictures gets the times at which it plays, so that it can start as far ahead of them as the encoder delays
        // it. The packer takes a time below 0 for none: sound that starts at the source's 0 beside pictures that were
        // not delayed for it is not moved ahead by the encoder's delay.
        const int64_t firstTime = m_audio.firstPresentationTime() >= 0 || m_encoderDelay == 0
                                      ? m_audio.firstPresentationTime()
                                      : m_untimedSoundStart.value_or(-1);
        if (!m_firstSoundTime && firstTime >= 0)
            m_firstSoundTime = std::max(firstTime + static_cast<int64_t>(m_encoderDelay),
                                        static_cast<int64_t>(m_audio.encoderDelay()));
        packed |= packSound(record, sound);
    });
    return packed;
}

StreamPackage::PackageFrameInfo CZVPSStreamConv::delayed(StreamPackage::PackageFrameInfo picture) const
{
    const auto delay = static_cast<int64_t>(m_encoderDelay);
    if (picture.presentationTime >= 0)
        picture.presentationTime += delay;
    if (picture.decodeTime >= 0)
        picture.decodeTime += delay;
    return picture;
}

bool CZVPSStreamConv::flush()
{
    release();
    bool wroteHeld = false;
    if (m_pictures == Pictures::Awaited) {
        m_pictures = Pictures::None;
        m_earlySound.releaseAll([&](const StreamParser::ParserFrameInfo& sound) { wroteHeld |= inputSound(sound); });
    }
    if (const auto sound = m_audio.close(); sound && m_lastSound) {
        StreamPackage::PackageFrameInfo record = *m_lastSound;
        record.encodeType = EncodeType::MpegAudio;
        record.sampleRate = CMpegAudioTrack::kSampleRate;
        packSound(record, *sound);
    }
    return wroteHeld;
}

bool CZVPSStreamConv::packSound(StreamPackage::PackageFrameInfo record, const CMpegAudioTrack::Frames& sound)
{
    // A long frame of the source, a second of IMA ADPCM, comes out as many frames. Each goes in a packet of its own at
    // the time that the samples before it tell: the packs' clock follows the sound where no pictures step it, and
    // readers take a leap of a second in it for a break in the stream.
    const bool isAac = record.encodeType == EncodeType::Aac;
    StreamPackage::CMediaClock clock(MediaBase::kMpegTicksPerSecond);
    ByteView rest = sound.data;
    bool packed = false;
    while (const auto frame = frameAtFront(rest, isAac)) {
        // What follows the last whole frame, if anything, stays with it.
        const bool last = !frameAtFront(rest.subspan(frame->size), isAac);
        const ByteView one = last ? rest : rest.first(frame->size);
        packed |= packOne(record, {one, sound.ticks + clock.now()});
        clock.advance(frame->samples, frame->sampleRate);
        rest = rest.subspan(one.size());
    }
    if (!rest.empty())
        packed |= packOne(record, {rest, sound.ticks + clock.now()});
    return packed;
}

bool CZVPSStreamConv::packOne(StreamPackage::PackageFrameInfo record, const CMpegAudioTrack::Frames& sound)
{
    record.setPayload({});
    m_lastSound = record;
    record.setPayload(sound.data);
    record.presentationTime =
        m_firstSoundTime ? *m_firstSoundTime + static_cast<int64_t>(sound.ticks) - m_audio.encoderDelay() : -1;
    return pack(record);
}

} // namespace Zarvo::StreamConvertor
