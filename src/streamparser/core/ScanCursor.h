#pragma once

#include "streamparser/core/LogicData.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Zarvo::StreamParser {

/// The position from which a word or start code that the window's end cuts off will be found again.
inline size_t startOfCutWord(const CLogicData& window, size_t notBefore)
{
    constexpr size_t kLongestCut = 3;
    const size_t total = window.total();
    return std::min(total, std::max(notBefore, total - std::min(total, kLongestCut)));
}

/// Remembers how far the search for a frame's end has come, so that a frame which arrives in many inputs is still
/// scanned only once. One thread at a time.
class CScanCursor {
public:
    /// Where the search stopped, if it was for the frame that is now at `framePos`.
    std::optional<size_t> resume(const CLogicData& window, size_t framePos) const
    {
        if (m_frameOffset != window.base() + framePos)
            return std::nullopt;
        return framePos + m_distance;
    }

    void suspend(const CLogicData& window, size_t framePos, size_t searchPos)
    {
        m_frameOffset = window.base() + framePos;
        m_distance = searchPos - framePos;
    }

private:
    std::optional<uint64_t> m_frameOffset;
    size_t m_distance = 0;
};

} // namespace Zarvo::StreamParser
