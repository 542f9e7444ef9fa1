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
    const int64_t slack = medium == Medium::Video ? kReorderingSlack + kReorderedFrames * track.step : kRoundingSlack;
    if (track.latest && decode + m_shifts[track.run] < *track.latest - slack) {
        // The times start again: the other medium may have started this run already.
        if (track.run + 1 == m_shifts.size())
            m_shifts.push_back(*track.latest + track.step - decode);
        ++track.run;
    }
    const int64_t shift = m_shifts[track.run];
    passed(medium, decode + shift);
    return {shown + shift, decoded ? *decoded + shift : -1};
}

void CSystemClock::passed(Medium medium, int64_t decodeTime)
{
    Track& track = m_tracks[size_t(medium)];
    if (track.latest && decodeTime > *track.latest)
        track.step = track.step == 0 ? decodeTime - *track.latest : std::min(track.step, decodeTime - *track.latest);
    track.latest = std::max(track.latest.value_or(decodeTime), decodeTime);
}

} // namespace Zarvo::StreamParser
