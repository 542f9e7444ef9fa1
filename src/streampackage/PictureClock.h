#pragma once

#include "streampackage/PackageRecords.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace Zarvo::StreamPackage {

/// Times pictures in the order decoded, in ticks of 90 kHz from the first one's decoding: by the source's decode times
/// where they can be trusted, or by its presentation times where its decode times hide the reordering, so that a rate
/// that varies keeps its length, and else one picture's length after the one before. One thread at a time.
class CPictureClock {
public:
    /// Of `picture`, the next one decoded.
    int64_t timeOf(const PackageFrameInfo& picture)
    {
        // A time that steps back, or jumps ahead, starts the count from the last picture instead.
        constexpr int64_t kLongestStep = int64_t{10} * 90000;
        if (m_pictures++ == 0) {
            m_decodesByPresentation = picture.hidesReordering();
            m_origin = picture.decodingBegins();
        }
        // Those left out before an untimed picture lasted as long as it does.
        int64_t time = m_next;
        if (picture.presentationTime < 0)
            time += int64_t{picture.picturesLeftOut} * picture.frameDurationOrDefault();
        if (picture.presentationTime >= 0 && m_origin) {
            const std::optional<int64_t> decoded = decodedAt(picture);
            const int64_t source = decoded.value_or(0) - *m_origin;
            if (decoded && (m_pictures == 1 || source > m_last) && source <= m_next + kLongestStep)
                time = source;
            else if (decoded && source - m_next > closedBefore(*decoded) + kLongestStep)
                m_leaps.push_back({*decoded, source - m_next});
        }
        m_last = time;
        m_next = time + picture.frameDurationOrDefault();
        return time;
    }

    /// Where the last picture ends.
    int64_t end() const { return m_next; }

    /// How much earlier than on the source's clock a time of it is given, for the leaps of the pictures' times before
    /// it that the count closed. The sound beside follows.
    int64_t closedBefore(int64_t sourceTime) const
    {
        const auto after = std::ranges::upper_bound(m_leaps, sourceTime, {}, &Leap::from);
        return after == m_leaps.begin() ? 0 : std::prev(after)->closed;
    }

private:
    /// On the source's clock, when the timed `picture` is decoded; nothing where that is not known yet.
    std::optional<int64_t> decodedAt(const PackageFrameInfo& picture)
    {
        // Without a decode time of its own, a picture is decoded when it is shown.
        if (!m_decodesByPresentation)
            return picture.decodeTime >= 0 ? picture.decodeTime : picture.presentationTime;
        // Where the decode times hide the reordering, a picture is decoded when the one shown as many pictures earlier
        // as a decoder holds back is shown: the earliest time still waiting, for no later picture is shown before it.
        // Of the first few, that is not known.
        m_waitingTimes.push(picture.presentationTime);
        if (m_waitingTimes.size() <= picture.reorderFrames)
            return std::nullopt;
        const int64_t decoded = m_waitingTimes.top();
        m_waitingTimes.pop();
        return decoded;
    }

    /// On the source's clock. Nothing where the pictures have no times.
    std::optional<int64_t> m_origin;
    uint64_t m_pictures = 0;
    bool m_decodesByPresentation = false;
    /// The presentation times of the pictures not yet shown, earliest first.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> m_waitingTimes;
    int64_t m_last = 0;
    int64_t m_next = 0;
    struct Leap {
        int64_t from = 0;   ///< On the source's clock, the first picture after it,
        int64_t closed = 0; ///< and how much earlier that one and those after it are given.
    };
    std::vector<Leap> m_leaps;
};

/// The times of pictures that bring their own, in ticks of 90 kHz after the first one's decoding. They keep the
/// source's decode and presentation times, unless the stream reorders pictures and the first one's times do not show
/// it: muxers that start decoding at the first picture's presentation leave the next ones with decode times that
/// collide or run out of order. Such pictures are decoded one frame apart, from as long before the first is shown as a
/// decoder holds them back, and each is shown at its own presentation time, never before it is decoded. One thread at
/// a time.
class CSourcePictureTimes {
public:
    struct Times {
        int64_t decode = 0;
        int64_t presentation = 0;
    };

    /// Of the next picture decoded, whose presentation time is known; -1 for a decode time it does not state.
    /// `frameDuration` is how long it lasts.
    Times next(int64_t presentationTime, int64_t decodeTime, uint32_t reorderFrames, int64_t frameDuration)
    {
        const bool first = !m_origin;
        const Times times = sourceNext(presentationTime, decodeTime, reorderFrames, frameDuration);
        if (first && m_soundStart)
            m_lead = std::max<int64_t>(*m_origin - *m_soundStart, 0);
        return {times.decode + m_lead, times.presentation + m_lead};
    }

    Times next(const PackageFrameInfo& picture)
    {
        return next(picture.presentationTime, picture.decodeTime, picture.reorderFrames,
                    picture.frameDurationOrDefault());
    }

    /// Before the first picture: the source's time of sound that comes ahead of it, where the clock starts instead.
    void startWithSound(int64_t presentationTime) { m_soundStart = presentationTime; }

    /// How long the sound starts before the first picture is decoded, in ticks of 90 kHz.
    int64_t lead() const { return m_lead; }

    /// On the source's clock, where the times begin: when the first picture is decoded, or the sound before it starts;
    /// nothing before the first picture.
    std::optional<int64_t> origin() const
    {
        return m_origin ? std::optional<int64_t>(*m_origin - m_lead) : std::nullopt;
    }

private:
    Times sourceNext(int64_t presentationTime, int64_t decodeTime, uint32_t reorderFrames, int64_t frameDuration)
    {
        const bool statesReordering = decodeTime >= 0 && presentationTime > decodeTime;
        if (!m_origin && !statesReordering && reorderFrames > 0) {
            m_decodesByCount = true;
            m_origin = presentationTime - int64_t{reorderFrames} * frameDuration;
        }
        if (m_decodesByCount) {
            const int64_t decode = m_counted;
            m_counted += frameDuration;
            return {decode, std::max(presentationTime - *m_origin, decode)};
        }
        const int64_t decode = decodeTime >= 0 ? decodeTime : presentationTime;
        m_origin = m_origin.value_or(decode);
        return {decode - *m_origin, presentationTime - *m_origin};
    }

    std::optional<int64_t> m_origin; ///< When the first picture is decoded.
    std::optional<int64_t> m_soundStart;
    int64_t m_lead = 0; ///< Of the sound before the first picture's decoding.
    bool m_decodesByCount = false;
    int64_t m_counted = 0; ///< Ticks of the pictures decoded by count.
};

} // namespace Zarvo::StreamPackage
