#pragma once

#include <cstdint>
#include <optional>

namespace Zarvo::StreamConvertor {

/// The length of a run of pictures as their own millisecond stamps tell it: a line fitted through all the stamps, so
/// that the rounding of each does not count. It is taken only where it comes close to a whole rate or to 1000/1001 of
/// one, the rates that a header holding whole rates stands for. One thread at a time.
class CStampedPictureLength {
public:
    /// The 16-bit stamp of the next picture of the run; it wraps.
    void add(uint16_t stampMs);
    void clear() { *this = {}; }

    /// In ticks of 90 kHz; nothing before a second of pictures, or where the stamps fit no such rate.
    std::optional<uint32_t> length() const;

private:
    std::optional<uint16_t> m_lastStamp;
    double m_elapsedMs = 0; ///< Of the latest picture, since the first.
    uint64_t m_count = 0;
    /// Of the pictures' times, and of each time by the picture's place in the run.
    double m_times = 0;
    double m_placedTimes = 0;
};

} // namespace Zarvo::StreamConvertor
