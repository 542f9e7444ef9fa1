#pragma once

#include <cstdint>
#include <deque>

namespace Zarvo::StreamParser {

/// Tells a stream's picture rate from the presentation times of its pictures. These come in decode order, where B
/// pictures put later ones first, so the latest few are sorted, and the typical step between neighbours is the length
/// of a picture. One thread at a time.
class CPresentationRate {
public:
    /// A time in ticks of 90 kHz, or -1 for a picture without one.
    void add(int64_t presentationTime);

    /// In ticks of 90 kHz; 0 until enough pictures have come.
    int32_t frameDuration() const { return m_duration; }

    /// Rounded to the nearest; 0 until known.
    int32_t frameRate() const;

private:
    std::deque<int64_t> m_times;
    std::deque<bool> m_untimed; ///< Of the latest pictures, whether each came without a time.
    int32_t m_duration = 0;
};

} // namespace Zarvo::StreamParser
