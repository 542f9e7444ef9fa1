#pragma once

#include <cstdint>

namespace Zarvo::QMCommon {

/// Decides when a recording's stream has to wait for the picture to catch up. One thread at a time.
class CFlowControl {
public:
    enum class Action { None, Pause, Resume };

    static constexpr int kNearlyFull = 8 << 20;
    static constexpr int kNearlyEmpty = 2 << 20;
    /// More than a stream that was asked to pause brings, or longer than it sends, before it stops: one past either
    /// ignores the pause.
    static constexpr int kOverfull = 4 * kNearlyFull;
    static constexpr uint64_t kMostMsSendingAfterPause = 10000;
    /// The least time from one pause to the next, and from one resume to the next.
    static constexpr uint64_t kHoldOffMs = 2000;

    Action onBufferLevel(int bytes, bool playing, uint64_t nowMs)
    {
        if (bytes >= kNearlyFull && !m_holding && playing && nowMs >= m_nextPauseMs) {
            m_holding = true;
            m_nextPauseMs = nowMs + kHoldOffMs + 1;
            return Action::Pause;
        }
        // An empty buffer is reported only once, so its resume cannot be put off.
        if (bytes <= kNearlyEmpty && m_holding && (bytes == 0 || nowMs >= m_nextResumeMs)) {
            m_holding = false;
            m_nextResumeMs = nowMs + kHoldOffMs + 1;
            return Action::Resume;
        }
        return Action::None;
    }

    /// It has paused the stream, and not yet resumed it.
    bool isHolding() const { return m_holding; }
    /// A seek has taken over, and the stream runs.
    void release() { m_holding = false; }

private:
    bool m_holding = false;
    // The first of each is never put off, however young the clock is.
    uint64_t m_nextPauseMs = 0;
    uint64_t m_nextResumeMs = 0;
};

} // namespace Zarvo::QMCommon
