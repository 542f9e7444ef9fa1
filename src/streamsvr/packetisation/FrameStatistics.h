#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Zarvo::StreamSvr {

/// Measures frame rate and bit rate over each second of a stream's own time. The frames may come in the order decoded
/// while their times follow the order shown. One thread at a time.
class FrameStatistics {
public:
    /// A step far back in time or a gap in the numbering starts the second anew. Frames that share a time count once.
    void update(uint64_t timeMs, int sequence, size_t bytes);

    /// Both are 0 until the first second has passed.
    float frameRate() const { return m_frameRate; }
    float bitRate() const { return m_bitRate; }
    /// The frame rate, or before the first second has passed what the frames so far tell; 0 while they tell nothing.
    float frameRateSoFar() const;

private:
    void restartWindow(uint64_t timeMs);
    void measure(uint64_t elapsedMs);

    float m_frameRate = 0;
    float m_bitRate = 0;
    std::optional<uint64_t> m_windowStart;
    uint64_t m_lastTime = 0;
    uint64_t m_latestTime = 0; ///< The latest time shown in the window.
    /// Set where the window has reached its end in a stream that reorders: frames shown before the one that reached it
    /// may still come.
    std::optional<uint64_t> m_windowEnd;
    bool m_reorders = false; ///< Some frame came with a time before one that came earlier.
    uint64_t m_frames = 0;
    uint64_t m_bytes = 0;
    uint32_t m_lastSequence = 0;
    float m_lastWholeRate = 0;
    float m_carriedFraction = 0;
};

} // namespace Zarvo::StreamSvr
