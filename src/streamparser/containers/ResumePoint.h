#pragma once

#include "streamparser/core/LogicData.h"

#include <utility>

namespace Zarvo::StreamParser {

/// Carries a parser's position to its next input, even one beyond the window: a chunk that is skipped need not be kept
/// until all of it has arrived. One thread at a time.
class CResumePoint {
public:
    /// The position at which to go on in the new window. It may still lie beyond its end.
    size_t resume() { return std::exchange(m_bytesToSkip, 0); }

    /// Keeps the window from `pos` on.
    Result suspend(CLogicData& window, size_t pos)
    {
        const size_t keepPos = std::min(pos, window.total());
        m_bytesToSkip = pos - keepPos;
        return window.keepFrom(keepPos);
    }

private:
    size_t m_bytesToSkip = 0;
};

} // namespace Zarvo::StreamParser
