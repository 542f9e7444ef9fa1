#include "streamsvr/packetisation/FrameStatistics.h"

#include <cmath>
#include <utility>

namespace Zarvo::StreamSvr {

namespace {
constexpr uint64_t kWindowMs = 1000;
}

void FrameStatistics::update(uint64_t timeMs, int sequence, size_t bytes)
{
    const bool continues = static_cast<uint32_t>(sequence) == m_lastSequence + 1;
    m_lastSequence = static_cast<uint32_t>(sequence);
    // A stream that reorders its pictures and times them as shown brings each picture before those shown ahead of it,
    // a few frames back: that is no step back in time.
    const bool stepsBack = m_windowStart && timeMs + kWindowMs < *m_windowStart;
    // The frames shown before the one that ended the window have come once one shown after it comes.
    if (m_windowEnd && (timeMs > *m_windowEnd || stepsBack || !continues)) {
        measure(*m_windowEnd - *m_windowStart);
        restartWindow(*std::exchange(m_windowEnd, std::nullopt));
    }
    if (!m_windowStart || stepsBack || !continues) {
        restartWindow(timeMs);
        return;
    }

    m_bytes += bytes;
    m_reorders |= timeMs < m_latestTime;
    // A frame at the time of the one before shows no picture of its own: a sender that starts its pictures shown
    // before the first one at that one's time would read two or three frames too many in the first second. Those
    // shown before the window began were counted in the window before.
    if (timeMs != std::exchange(m_lastTime, timeMs) && timeMs > *m_windowStart)
        ++m_frames;
    m_latestTime = std::max(m_latestTime, timeMs);
    if (const uint64_t elapsedMs = timeMs - *m_windowStart; timeMs > *m_windowStart && elapsedMs >= kWindowMs) {
        if (m_reorders && !m_windowEnd)
            m_windowEnd = timeMs;
        else if (!m_reorders) {
            measure(elapsedMs);
            restartWindow(timeMs);
        }
    }
}

float FrameStatistics::frameRateSoFar() const
{
    if (m_frameRate > 0 || !m_windowStart || m_latestTime <= *m_windowStart)
        return m_frameRate;
    return static_cast<float>(m_frames * 1000) / static_cast<float>(m_latestTime - *m_windowStart);
}

void FrameStatistics::restartWindow(uint64_t timeMs)
{
    m_windowStart = timeMs;
    m_lastTime = timeMs;
    m_latestTime = timeMs;
    m_frames = 0;
    m_bytes = 0;
}

void FrameStatistics::measure(uint64_t elapsedMs)
{
    m_bitRate = static_cast<float>(m_bytes * 8000) / static_cast<float>(elapsedMs);
    m_frameRate = static_cast<float>(m_frames * 1000) / static_cast<float>(elapsedMs);
    if (m_frameRate < 1) {
        m_frameRate += 1;
        return;
    }
    // ZVAV headers hold whole rates. Carrying the fraction on makes their mean right: 12.5 becomes 12, 13, 12...
    if (m_lastWholeRate > 0)
        m_frameRate += m_frameRate * m_carriedFraction / m_lastWholeRate;
    m_carriedFraction = std::modf(m_frameRate, &m_lastWholeRate);
}

} // namespace Zarvo::StreamSvr
