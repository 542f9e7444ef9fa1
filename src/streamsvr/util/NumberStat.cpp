#include "streamsvr/util/NumberStat.h"

#include <algorithm>
#include <cmath>

namespace Zarvo::Utils {

void CNumberStat::add(float value)
{
    m_sum += value;
    m_sumOfSquares += static_cast<double>(value) * value;
    m_maximum = std::max(m_maximum, value);
    m_minimum = std::min(m_minimum, value);
    ++m_count;
}

float CNumberStat::average() const
{
    return m_count == 0 ? 0 : m_sum / static_cast<float>(m_count);
}

float CNumberStat::deviation() const
{
    if (m_count == 0)
        return 0;
    const double mean = average();
    // Rounding can take the variance of equal values just below zero.
    return static_cast<float>(std::sqrt(std::max(0.0, m_sumOfSquares / m_count - mean * mean)));
}

} // namespace Zarvo::Utils
