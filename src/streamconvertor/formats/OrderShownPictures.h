#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamparser/core/DateTime.h"
#include "streamparser/core/PictureOrder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace Zarvo::StreamConvertor {

/// Whether the frame is one of the kit's own, which come in the order decoded and carry millisecond stamps for times.
inline bool isKitFrame(const StreamParser::ParserFrameInfo& frame)
{
    return frame.streamType == StreamParser::StreamType::ZVAV ||
           frame.streamType == StreamParser::StreamType::ZVAVLayered;
}

/// Whether the frame is one of the kit's own that carries its stamp alone: those of a rate that varies come timed by
/// their stamps, as a container's frames do.
inline bool isUntimedKitFrame(const StreamParser::ParserFrameInfo& frame)
{
    return isKitFrame(frame) && frame.presentationTime < 0;
}

/// Times the pictures of the kit's own frames, which come in the order decoded, by their place in the order shown where
/// their stream reorders them: each is shown as late as a decoder that holds back the pictures that the stream says
/// would show it. One thread at a time.
class COrderShownPictures {
public:
    /// Of the next picture: where its stream reorders pictures, its decode and presentation times, a picture's length
    /// apart in either order. The rate that such a stream states may change from one picture to the next: the pictures
    /// keep the length of the first that can begin a file, and are left as they are before it.
    void time(StreamParser::ParserFrameInfo& picture)
    {
        if (m_pictureLength == 0) {
            const StreamPackage::PackageFrameInfo record = CPackerStreamConv::videoRecord(picture);
            if (StreamPackage::isSyncPicture(record.frameSubtype))
                m_pictureLength = static_cast<int32_t>(record.frameDurationOrDefault());
        }
        if (m_pictureLength == 0)
            return;
        picture.frameDuration = m_pictureLength;
        m_order.timeDecodeOrdered(picture);
        m_orderTimes = m_orderTimes || picture.presentationTime >= 0;
        // Shown in the order decoded, each a picture's length after the one before.
        if (m_soundTrails && !m_orderTimes)
            picture.presentationTime = m_timedByOrder++ * m_pictureLength;
    }

    /// Of the frames that came before the first sound, and the first sound, before `time` sees them. Where the kit's
    /// pictures are shown in the order decoded, they are left untimed, and their writers start the sound with the first
    /// picture. Where the first sound's stamp comes more than a picture's length after the first key picture's, the
    /// pictures are timed by their order, so that the sound, timed by `onPictureClock`, keeps its distance from them;
    /// so too where it comes more than a player lets pass after it within that length, or where the wait ended before
    /// any sound came. A camera's sound starts beside its first picture: its recordings stay untimed.
    template <class Held>
    void observeFirstSound(const std::vector<Held>& held)
    {
        using StreamParser::FrameType;
        const auto picture = std::ranges::find_if(held, [](const Held& each) {
            return each.frame.frameType == FrameType::Video && isUntimedKitFrame(each.frame) &&
                   StreamParser::isKeyFrame(each.frame.frameSubType);
        });
        if (picture == held.end() || m_pictureLength != 0)
            return;
        const auto sound = std::find_if(picture, held.end(), [](const Held& each) {
            return each.frame.frameType == FrameType::Audio && isUntimedKitFrame(each.frame);
        });
        // The wait ended without sound: sound that comes later keeps its stamp's distance from the pictures, which are
        // timed by their order for it.
        if (sound == held.end()) {
            m_soundTrails = true;
            return;
        }
        constexpr int64_t kTicksPerMs = 90;
        const int64_t since = stampDistance(ShownStamp::of(picture->frame), sound->frame);
        const auto length =
            static_cast<int64_t>(CPackerStreamConv::videoRecord(picture->frame).frameDurationOrDefault());
        // Muxers send sound up to a second ahead of the pictures beside it: a stamp further on than that from the
        // pictures that came before the sound is on a clock of its own.
        constexpr int64_t kLongestSoundAhead = 90000;
        const auto pictures =
            std::count_if(picture, sound, [](const Held& each) { return each.frame.frameType == FrameType::Video; });
        // Within the first picture, sound that starts later than a player lets pass keeps its distance too.
        constexpr int64_t kLeastHeardDistance = 40 * kTicksPerMs;
        const int64_t ticks = since * kTicksPerMs;
        m_soundTrails =
            ticks > std::min(length, kLeastHeardDistance) && ticks <= pictures * length + kLongestSoundAhead;
    }

    /// Of the frames held before `time` sees them. An MPEG-1 or MPEG-2 stream whose sequence does not state a low
    /// delay may or may not hold its pictures back: the pictures after the first that can begin a file tell which, and
    /// that one is timed as they tell. Whether the pictures held told it, or needed not: false where such a first
    /// picture waits for the next.
    template <class Held>
    bool foresee(const std::vector<Held>& held)
    {
        if (m_pictureLength != 0)
            return true;
        StreamParser::CPictureOrder ahead;
        bool begun = false;
        for (const Held& each : held) {
            if (each.frame.frameType != StreamParser::FrameType::Video || !isUntimedKitFrame(each.frame))
                continue;
            begun = begun || StreamPackage::isSyncPicture(CPackerStreamConv::videoRecord(each.frame).frameSubtype);
            if (!begun)
                continue;
            StreamParser::ParserFrameInfo picture = each.frame;
            ahead.timeDecodeOrdered(picture);
            if (!ahead.reorderingUntold())
                break;
        }
        m_order.foretell(ahead.reorders());
        // Where no picture follows within about two seconds of sound, the first is timed as though it were held back.
        constexpr size_t kMostAwaited = 100;
        return !ahead.reorderingUntold() || held.size() > kMostAwaited;
    }

    /// A copy of the frame, timed by `time` where it is one of the kit's own pictures that this times; other frames,
    /// and pictures that it leaves untimed, as they came.
    StreamParser::ParserFrameInfo shown(const StreamParser::ParserFrameInfo& frame)
    {
        StreamParser::ParserFrameInfo timed = frame;
        if (frame.frameType == StreamParser::FrameType::Video && isUntimedKitFrame(frame)) {
            time(timed);
            showLate(timed);
        }
        return timed.presentationTime >= 0 ? timed : frame;
    }

    /// Of the picture that begins the output, as `shown` timed it, where the sound that came before it starts `lead`
    /// ticks of 90 kHz ahead of it: it and the pictures after it are shown as much later as that sound needs to start
    /// at 0 or after, so that the sound keeps its lead on the pictures' clock.
    void showAfterLead(StreamParser::ParserFrameInfo& picture, int64_t lead)
    {
        if (picture.presentationTime < 0 || m_soundTrails || m_shownLate != 0)
            return;
        m_shownLate = std::max<int64_t>(lead - picture.presentationTime, 0);
        showLate(picture);
    }

    /// In ticks of 90 kHz, as `showAfterLead` set it: 0 before, and where no sound leads the pictures.
    int64_t shownLate() const { return m_shownLate; }

    /// Whether `observeFirstSound` found the first sound more than a picture's length after the first picture.
    bool soundTrails() const { return m_soundTrails; }

    /// In ticks of 90 kHz; 0 before the first picture that can begin a file.
    int32_t pictureLength() const { return m_pictureLength; }
    /// The pictures after this one are timed at that length, where their own times tell it better than the rate.
    void setPictureLength(int32_t ticks) { m_pictureLength = ticks; }

    /// Of the picture that begins the output, where `time` gave it a presentation time.
    void begin(const StreamParser::ParserFrameInfo& picture)
    {
        if (picture.presentationTime >= 0)
            m_firstShown = ShownStamp::of(picture);
    }

    /// The first sound after `begin`, which is as untimed as the pictures were, on their clock: by its stamp's distance
    /// from that picture's, so that it keeps its place beside the first picture shown; those after it follow it.
    StreamParser::ParserFrameInfo onPictureClock(const StreamParser::ParserFrameInfo& sound)
    {
        StreamParser::ParserFrameInfo timed = sound;
        if (!m_firstShown || sound.presentationTime >= 0 || std::exchange(m_timedSound, true))
            return timed;
        const int64_t since = stampDistance(*m_firstShown, sound);
        constexpr int64_t kTicksPerMs = 90;
        timed.presentationTime = std::max<int64_t>(m_firstShown->presentationTime + since * kTicksPerMs, 0);
        return timed;
    }

private:
    void showLate(StreamParser::ParserFrameInfo& picture) const
    {
        if (picture.presentationTime < 0)
            return;
        picture.presentationTime += m_shownLate;
        if (picture.decodeTime >= 0)
            picture.decodeTime += m_shownLate;
    }

    struct ShownStamp {
        uint16_t stamp = 0;
        int64_t presentationTime = 0;
        StreamParser::ParserDateTime date;

        static ShownStamp of(const StreamParser::ParserFrameInfo& frame)
        {
            return {static_cast<uint16_t>(frame.timestamp), frame.presentationTime, frame.dateTime};
        }
    };

    /// The milliseconds from a picture's stamp to a later frame's. The stamps are milliseconds of 16 bits, which wrap
    /// every 65.536 s: where the frames' dates, in whole seconds, lie further apart than half of that, they tell how
    /// often in between. Otherwise, or without dates, the two are taken to lie within 32.768 s of each other.
    static int64_t stampDistance(const ShownStamp& from, const StreamParser::ParserFrameInfo& to)
    {
        constexpr int64_t kWrap = 65536;
        constexpr int64_t kNearSeconds = 30;
        const auto wrapped = static_cast<uint16_t>(static_cast<uint16_t>(to.timestamp) - from.stamp);
        const auto dated = [](const StreamParser::ParserDateTime& date) { return date.year >= 2000; };
        const int64_t seconds = dated(from.date) && dated(to.dateTime)
                                    ? StreamParser::makeTime(to.dateTime) - StreamParser::makeTime(from.date)
                                    : 0;
        if (std::abs(seconds) < kNearSeconds)
            return static_cast<int16_t>(wrapped);
        // The whole wraps that bring the stamps' distance nearest to the dates'.
        const int64_t wraps = static_cast<int64_t>(std::llround(double(seconds * 1000 - wrapped) / double(kWrap)));
        return wrapped + wraps * kWrap;
    }
    std::optional<ShownStamp> m_firstShown;
    bool m_timedSound = false;
    /// How much later than their place in the order shown the pictures are shown, for the sound that leads them.
    int64_t m_shownLate = 0;
    /// The first sound starts well after the first picture, and `time` times the pictures that the stream shows in the
    /// order decoded by that order; `m_timedByOrder` counts them.
    bool m_soundTrails = false;
    bool m_orderTimes = false; ///< The stream reorders its pictures, and `m_order` times them.
    int64_t m_timedByOrder = 0;
    StreamParser::CPictureOrder m_order;
    int32_t m_pictureLength = 0;
};

} // namespace Zarvo::StreamConvertor
