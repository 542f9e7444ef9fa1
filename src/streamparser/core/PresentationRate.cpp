#include "streamparser/core/PresentationRate.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Zarvo::StreamParser {

namespace {

constexpr size_t kWindow = 16;
/// Enough to hold a picture and those that a B picture reorders around it.
constexpr size_t kFewestTimes = 5;
constexpr int64_t kTicksPerSecond = 90000;
/// A picture lasts at least a 240th of a second and at most ten seconds; other steps are gaps or jumps.
constexpr int64_t kShortestDuration = kTicksPerSecond / 240;
constexpr int64_t kLongestDuration = kTicksPerSecond * 10;

} // namespace

void CPresentationRate::add(int64_t presentationTime)
{
    m_untimed.push_back(presentationTime < 0);
    if (m_untimed.size() > kWindow)
        m_untimed.pop_front();
    if (presentationTime < 0)
        return;
    m_times.push_back(presentationTime);
    if (m_times.size() > kWindow)
        m_times.pop_front();
    if (m_times.size() < kFewestTimes)
        return;

    std::vector<int64_t> sorted(m_times.begin(), m_times.end());
    std::ranges::sort(sorted);
    std::vector<int64_t> steps;
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (const int64_t step = sorted[i] - sorted[i - 1]; step >= kShortestDuration && step <= kLongestDuration)
            steps.push_back(step);
    }
    if (steps.size() + 1 < kFewestTimes)
        return;
    std::ranges::nth_element(steps, steps.begin() + std::ptrdiff_t(steps.size() / 2));
    const int64_t typical = steps[steps.size() / 2];
    m_duration = static_cast<int32_t>(typical);
    // Where pictures without times lie between timed ones, the typical step may span several pictures: a picture
    // lasts the shortest step, where the typical one is a whole number of those.
    if (std::ranges::find(m_untimed, true) == m_untimed.end())
        return;
    const int64_t shortest = std::ranges::min(steps);
    const int64_t pictures = (typical + shortest / 2) / shortest;
    if (pictures > 1 && std::abs(typical - pictures * shortest) * 10 <= shortest)
        m_duration = static_cast<int32_t>(typical / pictures);
}

int32_t CPresentationRate::frameRate() const
{
    return m_duration ? static_cast<int32_t>((kTicksPerSecond + m_duration / 2) / m_duration) : 0;
}

} // namespace Zarvo::StreamParser
