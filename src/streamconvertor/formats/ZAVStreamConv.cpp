#include "streamconvertor/formats/ZAVStreamConv.h"

#include "mediabase/Adts.h"
#include "streamconvertor/formats/EarlySound.h"
#include "streamparser/core/DateTime.h"

#include <algorithm>

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;
using StreamParser::ParserFrameInfo;

namespace {

/// Frames carry local time. 0 for one without a date.
uint32_t secondsSince1970(const StreamParser::ParserDateTime& time)
{
    if (time.year < 2000 || (time.year == 2000 && time.month == 0 && time.day == 0 && time.hour == 0))
        return 0;
    return static_cast<uint32_t>(StreamParser::makeTime(time));
}

/// Each whole ADTS frame of `sound` as a frame of its own, with its own times; the frame as it is where it holds one,
/// or no ADTS.
std::vector<ParserFrameInfo> aacFramesOf(const ParserFrameInfo& sound)
{
    std::vector<ParserFrameInfo> frames;
    if (sound.encodeType == StreamParser::EncodeType::Aac) {
        int64_t samples = 0;
        for (ByteView rest = sound.payloadBytes(); const auto header = MediaBase::parseAdtsHeader(rest);) {
            const int rate = MediaBase::aacSampleRate(header->config.samplingFrequencyIndex);
            if (header->frameSize <= header->headerSize || header->frameSize > rest.size() || rate == 0)
                break;
            ParserFrameInfo& frame = frames.emplace_back(sound);
            frame.setFrameAndPayload(rest.first(header->frameSize));
            if (sound.presentationTime >= 0)
                frame.presentationTime = sound.presentationTime + samples * 90000 / rate;
            frame.timestamp = static_cast<int32_t>(sound.timestamp + samples * 1000 / rate);
            samples += MediaBase::kAacSamplesPerFrame;
            rest = rest.subspan(header->frameSize);
        }
    }
    if (frames.size() <= 1)
        return {sound};
    return frames;
}

} // namespace

bool CZAVStreamConv::inputFrame(const ParserFrameInfo& frame)
{
    const ParserFrameInfo timed = frame.streamType == StreamParser::StreamType::Avi ? aviTimed(frame) : frame;
    if (timed.frameType == FrameType::Audio) {
        // Pictures without sound go as they come.
        m_inTimeOrder.expectSound();
        bool packed = false;
        for (const ParserFrameInfo& each : aacFramesOf(timed))
            packed = packEach(each);
        return packed;
    }
    return packEach(timed);
}

ParserFrameInfo CZAVStreamConv::aviTimed(const ParserFrameInfo& frame)
{
    // Every stream of an AVI begins with the file: its sound is timed by the samples before it, and its pictures by
    // their place in the order shown, among them the empty chunks that leave a picture out. The kit's frames are
    // stamped with those times.
    constexpr int64_t kTicksPerMs = 90;
    ParserFrameInfo timed = frame;
    if (frame.frameType == FrameType::Audio) {
        const int64_t ticks = soundTicksOf(frame);
        if (ticks <= 0)
            m_aviSoundTicks.reset();
        // Sound that cannot be measured goes with the latest picture decoded.
        if (!m_aviSoundTicks) {
            timed.timestamp = m_aviDecodedStamp;
            return timed;
        }
        timed.presentationTime = *m_aviSoundTicks;
        *m_aviSoundTicks += ticks;
    } else if (frame.frameType == FrameType::Video && frame.presentationTime >= 0) {
        const int64_t decoded = frame.decodeTime >= 0 ? frame.decodeTime : frame.presentationTime;
        m_aviDecodedStamp = static_cast<int32_t>(decoded / kTicksPerMs);
    }
    return timed;
}

bool CZAVStreamConv::packEach(const ParserFrameInfo& frame)
{
    // Muxers send sound up to a second behind the pictures beside it, and whole packets of it ahead of them: what
    // begins before the first picture is shown waits to go ahead of it, and what a packet sent before the picture
    // holds of later sound goes behind it.
    constexpr int kMostPicturesHeld = 50;
    constexpr int64_t kLongestSoundAhead = int64_t{90000} * 2;
    const bool picture = frame.frameType == FrameType::Video;
    if (!m_started) {
        const bool begins = picture && StreamParser::isKeyFrame(frame.frameSubType);
        // Pictures left out before the first key picture keep the sound beside them, and untimed sound goes as it
        // comes.
        if (frame.presentationTime < 0 || (picture && !begins)) {
            m_started = begins;
            packSoundBefore();
            return packFrame(frame);
        }
        if (!picture) {
            CWaitForSound::Held& held =
                m_soundBefore.emplace_back(CWaitForSound::Held{frame, copyOf(frame.payloadBytes())});
            held.frame.setFrameAndPayload(held.data);
            while (frame.presentationTime - m_soundBefore.front().frame.presentationTime > kLongestSoundAhead) {
                CWaitForSound::Held& oldest = m_soundBefore.front();
                oldest.frame.setFrameAndPayload(oldest.data);
                packFrame(oldest.frame);
                m_soundBefore.pop_front();
            }
            return true;
        }
        m_started = true;
        m_firstShown = frame.presentationTime;
    }
    if (!m_firstShown || !m_waiting.waiting())
        return packFrame(frame);
    m_waiting.hold(frame);
    m_picturesHeld += picture ? 1 : 0;
    const bool reached = frame.frameType == FrameType::Audio && frame.presentationTime >= *m_firstShown;
    return !(reached || m_picturesHeld > kMostPicturesHeld) || release();
}

void CZAVStreamConv::packSoundBefore()
{
    for (CWaitForSound::Held& each : m_soundBefore) {
        each.frame.setFrameAndPayload(each.data);
        packFrame(each.frame);
    }
    m_soundBefore.clear();
}

bool CZAVStreamConv::release()
{
    if (!m_waiting.waiting() || !m_firstShown) {
        packSoundBefore();
        return false;
    }
    std::vector<CWaitForSound::Held> held = m_waiting.release();
    // A frame that the picture's start cuts goes where more of it lies.
    const int64_t shown = *m_firstShown;
    const auto ahead = [shown](const CWaitForSound::Held& each) {
        const ParserFrameInfo& frame = each.frame;
        return frame.frameType == FrameType::Audio && frame.presentationTime >= 0 &&
               frame.presentationTime + soundTicksOf(frame) / 2 < shown;
    };
    // The sound ahead of the first picture, in the order it came; the picture; the sound sent before it that follows
    // it; the rest as it came.
    std::vector<CWaitForSound::Held*> ordered;
    for (const bool wanted : {true, false}) {
        for (CWaitForSound::Held& each : m_soundBefore)
            if (ahead(each) == wanted)
                ordered.push_back(&each);
        for (size_t i = wanted ? 0 : 1; i < held.size(); ++i)
            if (ahead(held[i]) == wanted)
                ordered.push_back(&held[i]);
        if (wanted && !held.empty())
            ordered.push_back(&held.front());
    }
    bool packed = false;
    for (CWaitForSound::Held* each : ordered) {
        each->frame.setFrameAndPayload(each->data);
        packed = packFrame(each->frame);
    }
    m_soundBefore.clear();
    return packed;
}

bool CZAVStreamConv::flush()
{
    release();
    writeAllInOrder();
    return false;
}

ConvertResult CZAVStreamConv::finish()
{
    release();
    writeAllInOrder();
    return CPackerStreamConv::finish();
}

void CZAVStreamConv::writeAllInOrder()
{
    m_inTimeOrder.releaseAll([this](const ParserFrameInfo& each) { write(each); });
}

bool CZAVStreamConv::packFrame(const ParserFrameInfo& frame)
{
    // From the first picture on, the frames go in the order of their times, as a camera sends them: the readers place
    // the sound where it comes among the pictures. What comes first stays as it was placed ahead of that picture.
    if (!m_picturePacked) {
        m_picturePacked = frame.frameType == FrameType::Video;
        return write(frame);
    }
    m_inTimeOrder.add(frame, [this](const ParserFrameInfo& each) { write(each); });
    return true;
}

bool CZAVStreamConv::write(const ParserFrameInfo& frame)
{
    // The pictures' own headers state the shape of their pixels that the source's container alone states.
    const ParserFrameInfo shaped = m_pixelShape.shaped(frame);
    const auto record = recordOf(shaped);
    return record && pack(*record);
}

std::optional<StreamPackage::PackageFrameInfo> CZAVStreamConv::recordOf(const ParserFrameInfo& frame)
{
    StreamPackage::PackageFrameInfo record;
    if (frame.frameType == FrameType::Video) {
        record = videoRecord(frame);
        record.extValue1 = static_cast<uint16_t>(frame.ext92Values[0]);
        record.extValue2 = static_cast<uint16_t>(frame.ext92Values[1]);
    } else if (frame.frameType == FrameType::Audio) {
        record = audioRecord(frame);
        record.audioRate2 = static_cast<uint32_t>(frame.audioBitRate);
    } else {
        return std::nullopt;
    }
    // Where the source has a clock, each frame is stamped with when it is shown on it, as the readers of TS and PS
    // stamp theirs: FLV stamps its pictures when they are decoded, and AVI not at all. A stamp of 0 is then a time.
    constexpr int64_t kTicksPerMs = 90;
    record.timestamp = frame.presentationTime >= 0 ? static_cast<uint32_t>(frame.presentationTime / kTicksPerMs)
                                                   : static_cast<uint32_t>(frame.timestamp);
    record.utcTime = secondsSince1970(frame.dateTime);
    return record;
}

} // namespace Zarvo::StreamConvertor
