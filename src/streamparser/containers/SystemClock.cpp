#include "streamparser/containers/SystemClock.h"

#include <algorithm>

namespace Zarvo::StreamParser {

int64_t CSystemClock::countedOn(Track& track, uint32_t field)
{
    // A step of more than half the field, 6 h 37 min, either way is taken as a wrap of it.
    const int64_t time = track.field ? *track.field + int32_t(field - uint32_t(uint64_t(*track.field))) : field;
    track.field = time;
    return time;
}

CSystemClock::Times CSystemClock::timesOf(Medium medium, uint32_t pts, std::optional<uint32_t> dts)
{
    Track& track = m_tracks[size_t(medium)];
    const int64_t shown = countedOn(track, pts);
    const std::optional<int64_t> decoded = dts ? std::optional(countedOn(track, *dts)) : std::nullopt;
    const int64_t decode = decoded.value_or(shown);
    // The times of sound run on, but for what muxers round. Those of pictures step back by a few frames where muxers
    // leave out the decode times of some: those pictures are taken at the times that they are shown.
    constexpr int64_t kRoundingSlack = 9000;
    constexpr int64_t kReorderingSlack = 90000;
    constexpr int64_t kReorderedFrames = 4;
    constexpr int64_t kLongestPause = 900000;
    const int64_t slack = medium == Medium::Video ? kReorderingSlack + kReorderedFrames * track.step : kRoundingSlack;
    // Times that leap far past where both media have got, as in a recording made later joined on, go on from where
    // the medium's last frame ends too, as players run them on. A medium that resumes after a gap of its own, beside
    // the other one, keeps its gap.
    const int64_t placed = decode + m_shifts[track.run];
    const bool stepsBack = track.latest && placed < *track.latest - slack;
    const bool leapsOn = track.step != 0 && placed > latestOfAll() + kLongestPause + kReorderedFrames * track.step;
    if (stepsBack || leapsOn) {
        // The times start again: the other medium may have started this run already.
        if (track.run + 1 == m_shifts.size())
            m_shifts.push_back(*track.latest + track.step - decode);
        ++track.run;
    }
    const int64_t shift = m_shifts[track.run];
    passed(medium, decode + shift);
    return {shown + shift, decoded ? decode + shift : -1};
}

int64_t CSystemClock::latestOfAll() const
{
    int64_t latest = INT64_MIN;
    for (const Track& track : m_tracks)
        latest = std::max(latest, track.latest.value_or(INT64_MIN));
    return latest;
}

void CSystemClock::passed(Medium medium, int64_t decodeTime)
{
    Track& track = m_tracks[size_t(medium)];
    if (track.latest && decodeTime > *track.latest)
        track.step = track.step == 0 ? decodeTime - *track.latest : std::min(track.step, decodeTime - *track.latest);
    track.latest = std::max(track.latest.value_or(decodeTime), decodeTime);
}

} // namespace Zarvo::StreamParser
