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
    if (!m_windowStart || timeMs < *m_windowStart || !continues) {
        restartWindow(timeMs);
        return;
    }

    // A frame at the time of the one before shows no picture of its own: a sender that starts its pictures shown
    // before the first one at that one's time would read two or three frames too many in the first second.
    if (timeMs != std::exchange(m_lastTime, timeMs))
        ++m_frames;
    m_bytes += bytes;
    if (const uint64_t elapsedMs = timeMs - *m_windowStart; elapsedMs >= kWindowMs) {
        measure(elapsedMs);
        restartWindow(timeMs);
    }
}

void FrameStatistics::restartWindow(uint64_t timeMs)
{
    m_windowStart = timeMs;
    m_lastTime = timeMs;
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
