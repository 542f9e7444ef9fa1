// Keeps a flood of one kind of line out of the log.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Zarvo::QMCommon {

/// Lets through the first lines of each kind in a while, and counts the rest. Two lines are of one kind when they have
/// the same tag and differ only in their digits: the same call, with other numbers. For one thread at a time.
class CLogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kLinesPerWhile = 100;
    static constexpr std::chrono::seconds kWhile{10};
    /// Beyond this many kinds in a while, the lines of further kinds count as one kind.
    static constexpr size_t kMostKinds = 256;

    struct Verdict {
        bool write = false;
        /// Lines to write first: what was left out of kinds whose while is over.
        std::vector<std::string> summaries;
    };

    Verdict take(std::string_view tag, std::string_view line, Clock::time_point now);

private:
    struct Kind {
        Clock::time_point since;
        int written = 0;
        long leftOut = 0;
        std::string sample; ///< The last line left out.
    };

    static uint64_t kindOf(std::string_view tag, std::string_view line);
    void summarise(Kind& kind, std::vector<std::string>& summaries) const;

    std::unordered_map<uint64_t, Kind> m_kinds;
    Clock::time_point m_lastSweep;
};

} // namespace Zarvo::QMCommon
