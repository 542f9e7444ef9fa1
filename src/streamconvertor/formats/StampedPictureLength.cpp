#include "streamconvertor/formats/StampedPictureLength.h"

#include <algorithm>
#include <cmath>

namespace Zarvo::StreamConvertor {

namespace {
constexpr double kTicksPerMs = 90;
constexpr double kTicksPerSecond = 90000;
constexpr double kShortestRunMs = 1000;
/// Of the gap between a whole rate's length and that of 1000/1001 of it: how near the fitted length must come.
constexpr double kCloseness = 1.0 / 3;
} // namespace

void CStampedPictureLength::add(uint16_t stampMs, int64_t place)
{
    ++m_pictures;
    if (m_lastStamp == stampMs) {
        const auto last = static_cast<double>(m_lastPlace);
        m_places -= last;
        m_squaredPlaces -= last * last;
        m_times -= m_elapsedMs;
        m_placedTimes -= last * m_elapsedMs;
        --m_count;
    } else if (m_lastStamp) {
        m_elapsedMs += static_cast<int16_t>(stampMs - *m_lastStamp);
    }
    m_lastStamp = stampMs;
    m_lastPlace = place;
    m_earliestMs = std::min(m_earliestMs, m_elapsedMs);
    m_latestMs = std::max(m_latestMs, m_elapsedMs);
    const auto at = static_cast<double>(place);
    m_places += at;
    m_squaredPlaces += at * at;
    m_times += m_elapsedMs;
    m_placedTimes += at * m_elapsedMs;
    ++m_count;
}

std::optional<uint32_t> CStampedPictureLength::length() const
{
    const auto count = static_cast<double>(m_count);
    const double spread = count * m_squaredPlaces - m_places * m_places;
    if (m_latestMs - m_earliestMs < kShortestRunMs || m_count < 2 || spread <= 0)
        return std::nullopt;
    const double fitted = (count * m_placedTimes - m_places * m_times) / spread * kTicksPerMs;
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
