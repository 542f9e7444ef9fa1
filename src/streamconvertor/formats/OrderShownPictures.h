#pragma once

#include "streamconvertor/formats/PackerStreamConv.h"
#include "streamparser/core/DateTime.h"
#include "streamparser/core/PictureOrder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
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

/// The kit's stamps are milliseconds of 16 bits, which wrap: a stamp unwrapped as the one within 32.768 s of the latest
/// stamp unwrapped.
inline int64_t unwrapStamp(int64_t latestMs, uint16_t stamp)
{
    return latestMs + static_cast<int16_t>(stamp - static_cast<uint16_t>(latestMs));
}

/// How many whole pictures of `length` lie in `ticks`, to the nearest, alike forwards and back: a camera's jitter, a
/// few milliseconds early and late by turns, makes no whole picture.
inline int64_t nearestPictures(int64_t ticks, int64_t length)
{
    return ticks >= 0 ? (ticks + length / 2) / length : -((-ticks + length / 2) / length);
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
    /// Whether the places in the order shown that the pictures' stamps leave out, as where pictures are left out or
    /// the rate drops after the first second, stay empty.
    explicit COrderShownPictures(bool keepsStampedPlaces = true) : m_keepsStampedPlaces(keepsStampedPlaces) {}

    /// Of the next picture: where its stream reorders pictures, its decode and presentation times, a picture's length
    /// apart in either order. The rate that such a stream states may change from one picture to the next: the pictures
    /// keep the length of the first that can begin a file, and are left as they are before it.
    void time(StreamParser::ParserFrameInfo& picture)
    {
        m_placesOn = 0;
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
        if (m_keepsStampedPlaces && picture.presentationTime >= 0 && picture.decodeTime >= 0)
            keepStampedPlace(picture);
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

    /// Of the latest picture that `time` saw: by how many places it is shown later than its place in the order shown,
    /// for the places that the stamps leave out before it. A writer that waits for the places before a picture to be
    /// filled counts them without those, which no picture fills.
    int64_t placesOn() const { return m_placesOn; }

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
    /// Of a picture that `m_order` timed by its place in the order shown: where its stamp lies whole pictures later
    /// than that place, as where pictures are left out or the rate drops after the first second, it is shown that many
    /// places later. Each picture is decoded when the picture shown at its place in the order decoded is shown, moved
    /// on as far as that one, so that the decode times stay in order and before the times shown.
    void keepStampedPlace(StreamParser::ParserFrameInfo& picture)
    {
        const int64_t length = m_pictureLength;
        const int64_t shownSlot = picture.presentationTime / length;
        const auto stamp = static_cast<uint16_t>(picture.timestamp);
        const int64_t stampMs = m_lastStampMs ? unwrapStamp(*m_lastStampMs, stamp) : stamp;
        m_lastStampMs = stampMs;
        // As many whole places on from the picture shown before it as its stamp lies after that one's, to the nearest:
        // a camera's jitter, a few milliseconds early and late by turns, moves nothing. From one picture to the next,
        // so that a length that the stamps told a little off does not add up over an hour.
        const auto after = m_placed.upper_bound(shownSlot);
        // A picture stamped after one shown after it: the stamps follow the order decoded, as a camera's do, and tell
        // nothing of the places in the order shown.
        if (after != m_placed.end() && after->second.stampMs < stampMs)
            m_stampsAsDecoded = true;
        if (m_stampsAsDecoded)
            return;
        int64_t later = 0;
        if (after != m_placed.begin()) {
            const auto& [slot, before] = *std::prev(after);
            const int64_t ticks = (stampMs - before.stampMs) * int64_t{90};
            const int64_t places = nearestPictures(ticks, length);
            // Moved on no less than the picture shown before it.
            later = std::max(slot + before.later + places - shownSlot, before.later);
        }
        // And no further than those shown after it.
        if (after != m_placed.end())
            later = std::min(later, after->second.later);
        m_placed[shownSlot] = Placed{later, stampMs};
        // Of the pictures shown at or before the place at which this one is decoded, the latest.
        const auto decodedAt = m_placed.upper_bound(picture.decodeTime / length);
        const int64_t decodedLater = decodedAt != m_placed.begin() ? std::prev(decodedAt)->second.later : 0;
        // Those before it are looked up no more.
        if (decodedAt != m_placed.begin())
            m_placed.erase(m_placed.begin(), std::prev(decodedAt));
        picture.presentationTime += later * length;
        picture.decodeTime += decodedLater * length;
        m_placesOn = later;
    }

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

    bool m_keepsStampedPlaces = true;
    std::optional<int64_t> m_lastStampMs; ///< Of the latest picture timed, unwrapped.
    int64_t m_placesOn = 0;               ///< Of the latest picture timed.
    bool m_stampsAsDecoded = false;
    /// Of a picture timed by its place in the order shown: how many places later its stamp shows it, and the stamp.
    struct Placed {
        int64_t later = 0;
        int64_t stampMs = 0;
    };
    /// By their places in the order shown.
    std::map<int64_t, Placed> m_placed;
};

} // namespace Zarvo::StreamConvertor
