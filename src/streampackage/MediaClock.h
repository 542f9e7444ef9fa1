#pragma once

#include <cstdint>

namespace Zarvo::StreamPackage {

/// Turns a count of pictures, samples or bytes into a time. What a step leaves of a tick is carried into the next, so
/// the clock does not drift. One thread at a time.
class CMediaClock {
public:
    static constexpr uint32_t kMilliseconds = 1000;

    explicit CMediaClock(uint32_t ticksPerSecond) : m_ticksPerSecond(ticksPerSecond) {}

    uint64_t now() const { return m_now; }

    /// Moves on by `count` things of which `perSecond`, not 0, last a second.
    void advance(uint64_t count, uint64_t perSecond)
    {
        if (perSecond != m_perSecond)
            m_remainder = 0;
        m_perSecond = perSecond;
        m_remainder += count * m_ticksPerSecond;
        m_now += m_remainder / perSecond;
        m_remainder %= perSecond;
    }

private:
    uint32_t m_ticksPerSecond;
    uint64_t m_now = 0;
    uint64_t m_perSecond = 0;
    uint64_t m_remainder = 0;
};

} // namespace Zarvo::StreamPackage
