#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zarvo::HLS {

enum class KeyType { IFrame = 0, PFrame = 1 };

/// A frame at which decoding can start: an I-frame, or a P-frame that needs only the I-frame before it.
struct HlsKeyPosition {
    static constexpr int kUnknownLength = -1;

    float time = 0;
    int offset = 0; ///< In the segment.
    KeyType type = KeyType::IFrame;
    int length = kUnknownLength;

    bool operator==(const HlsKeyPosition&) const = default;
};

struct HlsSegment {
    std::string uri;
    float duration = 0;
    float startTime = 0;
    std::vector<HlsKeyPosition> keyPositions = {};
    /// Where the segment lies in the resource, when "#EXT-X-BYTERANGE" makes it a part of one. The key positions'
    /// offsets count from its start.
    int64_t rangeOffset = 0;
    std::optional<int64_t> rangeLength = {};

    bool operator==(const HlsSegment&) const = default;
};

struct SeekPoint {
    HlsSegment segment;
    HlsKeyPosition position;
};

struct SeekPlan {
    SeekPoint start;
    std::optional<SeekPoint> keyFrame = {}; ///< The I-frame to deliver first when `start` is a P-frame.
};

/// The playlist store: reads a media playlist, hands out its segments in order, follows a live playlist from one
/// version to the next, and plans seeks. It is for one thread at a time.
///
/// Two tags of our own list key positions in the segment whose line precedes them:
/// "#EXT-X-IF:time offset [length]" for I-frames and "#EXT-X-PF:time offset [length]" for P-frames.
class CHttpStream {
public:
    /// Replaces the segments by those of `text`, the first starting at `startTime`.
    /// False when the media sequence is that of the playlist before.
    bool AddIndex(std::string_view text, float startTime);

    /// Finds the first segment of a newly read live playlist that has not been handed out.
    void updateSeq();

    std::optional<HlsSegment> nextLiveSlice();
    std::optional<HlsSegment> nextSlice();

    /// Where to start for `time`; nextSlice() then continues after that segment.
    std::optional<SeekPlan> SeekSlice(float time);

    float totalDuration() const;
    /// Whether `time` lies beyond the last segment, as of a recording.
    bool isPastTheEnd(float time) const;
    int targetDuration() const { return m_targetDuration; }
    bool hasEnded() const { return m_endList; }
    /// The initialisation section (#EXT-X-MAP) that fragmented MP4 segments need before them, as a segment of no
    /// duration.
    const std::optional<HlsSegment>& initSection() const { return m_initSection; }
    /// Whether the last playlist was refused for holding more segments than any recording has.
    bool isTooLong() const { return m_tooLong; }

    /// Four days of segments of two seconds.
    static constexpr size_t kMostSegments = 200'000;

private:
    static constexpr int kNoSequence = -1;

    bool acceptSequence(int sequence);
    void addKeyPosition(std::string_view values, KeyType type);
    void addSegment(std::string_view uri, float duration, float startTime);
    void readInitSection(std::string_view attributes);
    std::optional<SeekPoint> findIFrameBefore(size_t segmentIndex, size_t positionIndex) const;

    bool m_endList = false;
    std::optional<HlsSegment> m_initSection;
    bool m_tooLong = false;
    int m_lastSequence = kNoSequence;
    int m_currentSequence = kNoSequence;
    int64_t m_nextSequence = kNoSequence;
    int m_targetDuration = 0;
    std::vector<HlsSegment> m_segments;
    size_t m_nextIndex = 0;
    /// The sub-range that the next segment line takes: a length and, unless it follows on from the one before, an
    /// offset.
    std::optional<std::pair<int64_t, std::optional<int64_t>>> m_pendingRange;
};

} // namespace Zarvo::HLS
