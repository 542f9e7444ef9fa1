// The 90 kHz clock of transport and program streams, counted on where its field wraps or its times start again. One
// thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Zarvo::StreamParser {

/// Takes the low 32 bits of the time stamps of a stream's pictures and sound, and gives times that run on through
/// what a camera's long recordings hold:
/// - where the field wraps, as it does every 13 hours 15 minutes and at the end of the 33-bit count, the times go on
///   counting up: each is taken as the one nearest to the last of its medium;
/// - where the times start again from earlier ones, as in recordings joined end to end, what follows goes on from
///   where the medium's last frame ends, and the other medium's frames from the same point on follow it;
/// - where they leap on by more than 10 s past both media, as where a recording made later is joined on, the same.
class CSystemClock {
public:
    enum class Medium { Video, Audio };
    struct Times {
        int64_t presentation = -1;
        int64_t decode = -1; ///< -1 where the frame states no decode time.
    };

    /// Of the next frame of `medium` that has a PTS, and a DTS where it states one.
    Times timesOf(Medium medium, uint32_t pts, std::optional<uint32_t> dts = std::nullopt);

    /// Takes note of a frame of `medium` without times of its own, decoded at `decodeTime` on the clock given out.
    void passed(Medium medium, int64_t decodeTime);

private:
    struct Track {
        std::optional<int64_t> field;  ///< The last field read, counted on past its wraps.
        std::optional<int64_t> latest; ///< The latest decode time given out.
        int64_t step = 0;              ///< The shortest step between decode times given out.
        size_t run = 0;                ///< Of the runs of times that the stream has started.
    };

    static int64_t countedOn(Track& track, uint32_t field);
    /// The latest decode time given out of either medium.
    int64_t latestOfAll() const;

    std::array<Track, 2> m_tracks;
    std::vector<int64_t> m_shifts{0}; ///< Of each run of times, to run on from the one before.
};

} // namespace Zarvo::StreamParser
