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
    void add(uint16_t stampMs) { add(stampMs, m_pictures); }
    /// Of a picture at that place in the run, where the stamps follow another order than the one in which they come,
    /// as those of pictures stamped in the order shown and brought in the order decoded. Each stamp lies less than half
    /// the span of the stamps from the one before. Of pictures that come with the same stamp, only the last counts:
    /// senders give those shown before their first picture that one's time.
    void add(uint16_t stampMs, int64_t place);
    void clear() { *this = {}; }

    /// In ticks of 90 kHz; nothing before a second of pictures, or where the stamps fit no such rate.
    std::optional<uint32_t> length() const;

private:
    std::optional<uint16_t> m_lastStamp;
    double m_elapsedMs = 0; ///< Of the latest picture, since the first.
    double m_earliestMs = 0;
    double m_latestMs = 0;
    int64_t m_pictures = 0; ///< Added so far.
    uint64_t m_count = 0;   ///< Of those that count.
    int64_t m_lastPlace = 0;
    /// Of the pictures' places, of their squares, of the pictures' times, and of each time by the picture's place.
    double m_places = 0;
    double m_squaredPlaces = 0;
    double m_times = 0;
    double m_placedTimes = 0;
};

} // namespace Zarvo::StreamConvertor
