#include "streamparser/elementary/VopClock.h"

#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Zarvo::StreamParser {

using namespace MediaBase;
using namespace MediaBase::Mpeg4Code;

namespace {

constexpr size_t kTimesKept = 4;
/// A VOP's time lies in the first bits of its header: so many bytes hold it.
constexpr size_t kVopTimeBytes = 8;

} // namespace

void CVopClock::time(ByteView picture, ByteView following, ParserFrameInfo& frame)
{
    constexpr int64_t kShortestDuration = kMpegTicksPerSecond / 240;

    if (const auto layer = findMpeg4Vol(picture)) {
        m_timeResolution = layer->timeIncrementResolution;
        m_fixedRate = layer->frameRate != 0;
    }
    const auto time = m_fixedRate ? std::nullopt : findMpeg4VopTime(picture, m_timeResolution);
    if (!time)
        return;
    const int64_t ticks = vopTicks(*time, m_timeResolution, m_seconds, m_previousSeconds);
    if (time->type != Mpeg4VopType::B) {
        m_previousSeconds = m_seconds;
        m_seconds += time->seconds;
    }
    // A picture lasts the shortest step between the times of neighbours; the first is told by the next ones. Of
    // those, the very next is shown several pictures later where B pictures follow it.
    const std::vector<int64_t> times = m_vopTimes.empty() ? followingTimes(following, m_timeResolution)
                                                          : std::vector<int64_t>(m_vopTimes.begin(), m_vopTimes.end());
    for (const int64_t other : times) {
        const int64_t step = std::abs(ticks - other);
        if (step >= kShortestDuration && (m_vopDuration == 0 || step < m_vopDuration))
            m_vopDuration = static_cast<int32_t>(step);
    }
    m_vopTimes.push_back(ticks);
    if (m_vopTimes.size() > kTimesKept)
        m_vopTimes.pop_front();
    if (m_vopDuration != 0) {
        frame.frameRate = static_cast<int32_t>((kMpegTicksPerSecond + m_vopDuration / 2) / m_vopDuration);
        frame.frameDuration = wholeRateDuration(frame.frameRate).value_or(m_vopDuration);
    }
}

bool CVopClock::needsMore(ByteView picture, ByteView following, ByteView layerHeaders) const
{
    if (!m_vopTimes.empty())
        return false;
    const auto layer = findMpeg4Vol(picture) ? findMpeg4Vol(picture) : findMpeg4Vol(layerHeaders);
    const int32_t resolution = layer ? layer->timeIncrementResolution : m_timeResolution;
    const bool fixedRate = layer ? layer->frameRate != 0 : m_fixedRate;
    return !fixedRate && findMpeg4VopTime(picture, resolution) &&
           followingTimes(following, resolution).size() < kTimesKept;
}

std::vector<int64_t> CVopClock::followingTimes(ByteView following, int32_t timeResolution) const
{
    std::vector<int64_t> times;
    uint64_t seconds = m_seconds;
    uint64_t previousSeconds = m_previousSeconds;
    for (auto start = nextStartCode(following); start && times.size() < kTimesKept;
         start = nextStartCode(following, start->codePosition())) {
        const ByteView vop = following.subspan(start->position);
        const auto next =
            start->code == kVop && vop.size() >= kVopTimeBytes ? findMpeg4VopTime(vop, timeResolution) : std::nullopt;
        if (!next)
            continue;
        times.push_back(vopTicks(*next, timeResolution, seconds, previousSeconds));
        if (next->type != Mpeg4VopType::B) {
            previousSeconds = seconds;
            seconds += next->seconds;
        }
    }
    return times;
}

std::optional<int32_t> CVopClock::wholeRateDuration(int32_t rate) const
{
    // A resolution that holds no whole number of frames (65535 at 25 fps) makes the VOPs step by one unit more or
    // less than a frame: the shortest step is a unit short of one. Where that step is the frame of no whole rate, nor
    // of 1000/1001 of one, the whole rate (or 1000/1001 of it) whose frame lies between it and the next step is the
    // stream's.
    constexpr double kNtsc = 1000.0 / 1001;
    const double resolution = m_timeResolution;
    const double step = std::round(m_vopDuration * resolution / kMpegTicksPerSecond);
    const auto isWhole = [](double frames) { return std::abs(frames - std::round(frames)) < 1e-6; };
    if (step < 1 || isWhole(resolution / step) || isWhole(resolution / step / kNtsc))
        return std::nullopt;
    for (const double frames : {double(rate), rate * kNtsc}) {
        if (frames * step < resolution && resolution < frames * (step + 1))
            return static_cast<int32_t>(std::lround(kMpegTicksPerSecond / frames));
    }
    return std::nullopt;
}

int64_t CVopClock::vopTicks(const Mpeg4VopTime& time, int32_t timeResolution, uint64_t seconds,
                            uint64_t previousSeconds)
{
    // A B picture counts its seconds from the reference before the latest one.
    const uint64_t passed = (time.type == Mpeg4VopType::B ? previousSeconds : seconds) + time.seconds;
    const auto resolution = static_cast<uint64_t>(timeResolution);
    return static_cast<int64_t>((passed * resolution + time.increment) * kMpegTicksPerSecond / resolution);
}

} // namespace Zarvo::StreamParser
