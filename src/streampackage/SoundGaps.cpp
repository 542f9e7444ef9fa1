#include "streampackage/SoundGaps.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Zarvo::StreamPackage {

namespace {

/// Muxers round the times of sound by less; a frame or two lost leave more.
constexpr int64_t kLeastGap = 9000;
/// Picture clocks take a longer step for a leap of the times, and close it.
constexpr int64_t kLongestKeptStep = int64_t{10} * 90000;
/// Muxers send sound up to a second away from the pictures beside it.
constexpr int64_t kInterleaving = 90000;

} // namespace

void CSoundGaps::picture(int64_t presentationTime)
{
    if (presentationTime < 0)
        return;
    if (m_pictureRuns.empty() || std::abs(presentationTime - m_pictureRuns.back().last) > kLongestKeptStep) {
        m_pictureRuns.push_back({presentationTime, presentationTime});
        return;
    }
    PictureRun& run = m_pictureRuns.back();
    run.first = std::min(run.first, presentationTime);
    run.last = std::max(run.last, presentationTime);
}

int64_t CSoundGaps::before(int64_t presentationTime, int64_t duration)
{
    if (presentationTime < 0)
        return 0;
    const std::optional<int64_t> end = std::exchange(m_soundEnd, presentationTime + std::max<int64_t>(duration, 0));
    const int64_t step = end ? presentationTime - *end : 0;
    if (step <= kLeastGap)
        return 0;
    if (step <= kLongestKeptStep || m_leaps == Leaps::Kept || m_pictureRuns.empty())
        return step;
    // Pictures that go on through the gap keep it. The parser may give out the sound before the gap only once the
    // sound after it comes, behind the pictures between.
    const bool picturesGoOn = std::ranges::any_of(m_pictureRuns, [&](const PictureRun& run) {
        return run.first < presentationTime - kInterleaving && run.last > *end + kInterleaving;
    });
    return picturesGoOn ? step : 0;
}

} // namespace Zarvo::StreamPackage
