#include "streamconvertor/formats/ZVPSStreamConv.h"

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

} // namespace

bool CZVPSStreamConv::inputFrame(const StreamParser::ParserFrameInfo& source)
{
    // A program stream has no place for the pixels' shape that the source's container alone states.
    const StreamParser::ParserFrameInfo frame = m_pixelShape.shaped(source);
    const bool isVideo = frame.frameType == FrameType::Video;
    if (!m_waiting.waiting() || (isVideo && !StreamPackage::isMpegSystemsVideo(frame.encodeType)) ||
        (!isVideo && frame.frameType != FrameType::Audio))
        return input(frame);
    return !m_waiting.hold(frame) || release();
}

bool CZVPSStreamConv::release()
{
    m_shownOrder.observeFirstSound(m_waiting.held());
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
        const bool timedSound = m_earlySound.firstTime().has_value();
        if (starts && timedSound)
            releaseSound(StreamPackage::kLongestTrackOffset);
        StreamPackage::PackageFrameInfo record = videoRecord(frame);
        if (starts && frame.presentationTime < 0)
            record.soundLead = static_cast<uint32_t>(m_earlySound.stampedLead(frame));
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
        // The packer takes a time below 0 for none: sound that starts at the source's 0 is not moved ahead by the
        // encoder's delay.
        if (!m_firstSoundTime && frame.presentationTime >= 0)
            m_firstSoundTime = std::max(frame.presentationTime - static_cast<int64_t>(sound.ticks),
                                        static_cast<int64_t>(m_audio.encoderDelay()));
        packed |= packSound(record, sound);
    });
    return packed;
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
    record.setPayload({});
    m_lastSound = record;
    record.setPayload(sound.data);
    record.presentationTime =
        m_firstSoundTime ? *m_firstSoundTime + static_cast<int64_t>(sound.ticks) - m_audio.encoderDelay() : -1;
    return pack(record);
}

} // namespace Zarvo::StreamConvertor
