#pragma once

#include "mediabase/Mpeg4Headers.h"
#include "streamparser/ParserFrameInfo.h"

#include <deque>
#include <vector>

namespace Zarvo::StreamParser {

/// Tells how long the pictures of an MPEG-4 Visual layer last where the layer states no fixed VOP rate: by the
/// shortest step between the times of its VOPs, in the order shown. Layers with a fixed rate are left to it. One thread
/// at a time.
class CVopClock {
public:
    /// Sets the rate and the duration of the picture that `picture` holds, with the layer header before it, where its
    /// steps tell them. `following` is what comes behind it, from which the first picture's step is told.
    void time(ByteView picture, ByteView following, ParserFrameInfo& frame);

    /// Whether `following` holds too few VOPs to tell how long `picture` lasts, the first of a layer without a fixed
    /// rate. `layerHeaders` stand for the layer header where the picture has none.
    bool needsMore(ByteView picture, ByteView following, ByteView layerHeaders = {}) const;

private:
    /// Of the first VOPs of `following`, as many as tell how long the first picture lasts, in ticks of 90 kHz: a VOP
    /// whose header the bytes may cut short is left for when more have come.
    std::vector<int64_t> followingTimes(ByteView following, int32_t timeResolution) const;
    /// Of a picture at `rate`, which the shortest step between VOPs rounds to, where the steps fall one unit to either
    /// side of it.
    std::optional<int32_t> wholeRateDuration(int32_t rate) const;
    /// In ticks of 90 kHz, where the latest reference VOP and the one before it have passed these seconds.
    static int64_t vopTicks(const MediaBase::Mpeg4VopTime& time, int32_t timeResolution, uint64_t seconds,
                            uint64_t previousSeconds);

    int32_t m_timeResolution = 0; ///< Of the last layer header.
    bool m_fixedRate = false;
    uint64_t m_seconds = 0;         ///< That the latest I or P picture's time has passed.
    uint64_t m_previousSeconds = 0; ///< The same, of the reference before it.
    std::deque<int64_t> m_vopTimes; ///< Of the latest pictures.
    int32_t m_vopDuration = 0;      ///< In ticks of 90 kHz; 0 until two pictures are known.
};

} // namespace Zarvo::StreamParser
