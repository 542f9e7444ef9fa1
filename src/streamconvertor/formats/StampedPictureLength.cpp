#include "streamconvertor/formats/StampedPictureLength.h"

#include <cmath>

namespace Zarvo::StreamConvertor {

namespace {
constexpr double kTicksPerMs = 90;
constexpr double kTicksPerSecond = 90000;
constexpr double kShortestRunMs = 1000;
/// Of the gap between a whole rate's length and that of 1000/1001 of it: how near the fitted length must come.
constexpr double kCloseness = 1.0 / 3;
} // namespace

void CStampedPictureLength::add(uint16_t stampMs)
{
    if (m_lastStamp)
        m_elapsedMs += static_cast<uint16_t>(stampMs - *m_lastStamp);
    m_lastStamp = stampMs;
    m_times += m_elapsedMs;
    m_placedTimes += static_cast<double>(m_count) * m_elapsedMs;
    ++m_count;
}

std::optional<uint32_t> CStampedPictureLength::length() const
{
    if (m_elapsedMs < kShortestRunMs || m_count < 2)
        return std::nullopt;
    // The places run 0, 1, ... n - 1: their sum and that of their squares follow from n.
    const auto count = static_cast<double>(m_count);
    const double places = count * (count - 1) / 2;
    const double squaredPlaces = (count - 1) * count * (2 * count - 1) / 6;
    const double fitted =
        (count * m_placedTimes - places * m_times) / (count * squaredPlaces - places * places) * kTicksPerMs;
    const double wholeRate = std::round(kTicksPerSecond / fitted);
    if (fitted < kTicksPerMs || wholeRate < 1)
        return std::nullopt;
    const double whole = kTicksPerSecond / wholeRate;
    const double slower = whole * 1001 / 1000;
    const double nearest = std::abs(fitted - whole) <= std::abs(fitted - slower) ? whole : slower;
    if (std::abs(fitted - nearest) > (slower - whole) * kCloseness)
        return std::nullopt;
    return static_cast<uint32_t>(std::lround(nearest));
}

} // namespace Zarvo::StreamConvertor
