#pragma once

#include "mediabase/Bytes.h"
#include "streamparser/ParserFrameInfo.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Zarvo::StreamConvertor {

/// The length of a run of pictures as their own millisecond stamps tell it: a line fitted through all the stamps, so
/// that the rounding of each does not count. Near a whole rate or 1000/1001 of one, the rates that a header holding
/// whole rates stands for, it is that rate's length; elsewhere it is taken where the stamps lie on the line within
/// their rounding, as those of a steady rate do, and not where the rate varies. One thread at a time.
class CStampedPictureLength {
public:
    /// The 16-bit stamp of the next picture of the run; it wraps.
    void add(uint16_t stampMs) { add(stampMs, m_pictures + m_leftOut); }
    /// Of the next picture, after `leftOut` pictures of the run that were left out: it comes as many places later.
    void addAfter(uint16_t stampMs, uint32_t leftOut)
    {
        m_leftOut += leftOut;
        add(stampMs);
    }
    /// Of a picture at that place in the run, where the stamps follow another order than the one in which they come,
    /// as those of pictures stamped in the order shown and brought in the order decoded. Each stamp lies less than half
    /// the span of the stamps from the one before. Of pictures that come with the same stamp, only the last counts:
    /// senders give those shown before their first picture that one's time.
    void add(uint16_t stampMs, int64_t place);
    void clear() { *this = {}; }

    /// In ticks of 90 kHz; nothing before a second of pictures, or where the stamps fit no such rate.
    std::optional<uint32_t> length() const;

private:
    /// Of a rate that is not near a whole one: nothing where the stamps lie off the fitted length.
    std::optional<uint32_t> steadyLength(double fitted) const;

    std::optional<uint16_t> m_lastStamp;
    double m_elapsedMs = 0; ///< Of the latest picture, since the first.
    double m_earliestMs = 0;
    double m_latestMs = 0;
    int64_t m_pictures = 0; ///< Added so far.
    int64_t m_leftOut = 0;  ///< Of the places that `add` gave, those that no picture took.
    uint64_t m_count = 0;   ///< Of those that count.
    int64_t m_lastPlace = 0;
    /// Of the pictures' places, of their squares, of the pictures' times, of their squares, and of each time by the
    /// picture's place.
    double m_places = 0;
    double m_squaredPlaces = 0;
    double m_times = 0;
    double m_squaredTimes = 0;
    double m_placedTimes = 0;
};

/// The kit's own frames, whose pictures carry millisecond stamps but no times, wait here at their start until the
/// stamps of a second of pictures tell their length: their header states whole rates only, and the writers take the
/// length of the first picture for all that follow. Where the stamps tell a rate of which the header's is the whole
/// number, as 29 or 30 is of 30000/1001 or 12 of 12.5, every picture stated at that rate takes their length. Where the
/// rate changes, or is a whole frame a second or more from the one stated, or the stamps leave room for pictures left
/// out, each picture is shown at its own stamp, and the sound from the stamp of its first frame; where the pictures
/// come in another order than the one in which they are shown, each is decoded when the picture that many places
/// before it in the order shown is shown, so that the writers time them as those of a container that states both
/// times. Elsewhere the frames pass as they came, and each picture says how many pictures of its length its stamp
/// leaves out after the one before, where pictures are left out or the rate drops later. One thread at a time.
class CStampedStart {
public:
    struct Held {
        StreamParser::ParserFrameInfo frame;
        Bytes data;
        Bytes payload; ///< Where it lies outside the frame's bytes.
    };

    /// Whether the frame waits: a copy of it is kept. Once the wait is over, the picture takes the length that the
    /// stamps told, and no frame waits.
    bool hold(StreamParser::ParserFrameInfo& frame);
    /// Whether the wait is over, and what waited is to be released.
    bool settled() const { return m_settled && !m_held.empty(); }
    /// What waited, in the order it came, with the length told; from now on nothing waits.
    std::vector<Held> release();
    /// Whether frames of a rate that changes are timed by their stamps: not for writers that keep those stamps.
    void timeChangingRates(bool times) { m_timesChangingRates = times; }

private:
    void settle();
    void time(StreamParser::ParserFrameInfo& frame);
    /// Of the kit's own frame of a rate that changes, by its stamp.
    void timeByStamp(StreamParser::ParserFrameInfo& frame);
    /// Of the kit's own picture timed by its count: how many pictures of its length its stamp leaves out before it.
    void placeOnGrid(StreamParser::ParserFrameInfo& picture);
    /// Of the pictures held, in the order they came, how many places at most one comes after a picture that is shown
    /// after it.
    int reorderedPlaces() const;
    /// Of the pictures held, those that the fit takes, and the span of their stamps.
    std::vector<int64_t> fittedStamps() const;
    int64_t fittedSpanMs() const;

    bool m_settled = false;
    std::vector<Held> m_held;
    size_t m_heldBytes = 0;
    std::vector<int64_t> m_stamps; ///< Of the pictures held, in milliseconds, unwrapped.
    std::optional<int64_t> m_lowestStamp;
    std::optional<int64_t> m_highestStamp;
    uint32_t m_statedLength = 0; ///< Of the first picture, as its header states it.
    /// What the pictures of that stated length last, where their stamps tell another length.
    std::optional<uint32_t> m_length;

    bool m_timesChangingRates = true;
    bool m_changesRate = false;
    int64_t m_firstShownMs = 0;             ///< The earliest stamp of the pictures held, unwrapped.
    std::optional<int64_t> m_latestStampMs; ///< Of the latest frame timed, unwrapped.
    bool m_soundTimed = false;
    int m_reorderedPlaces = 0;
    int64_t m_firstLength = 0; ///< In ticks of 90 kHz, from the first picture shown to the next.
    int64_t m_timedPictures = 0;
    /// Of the pictures timed, the latest shown, as many as a picture may come places after one shown after it, and
    /// one more: the earliest of them is shown when the next picture is decoded.
    std::vector<int64_t> m_latestShown;
    int64_t m_lastDecodeTime = -1;

    /// Of the kit's own pictures timed by their count, which keep their places on the grid of their length.
    struct Grid {
        uint32_t length = 0; ///< In ticks of 90 kHz.
        std::optional<uint16_t> lastStamp;
    };
    std::optional<Grid> m_grid;
};

} // namespace Zarvo::StreamConvertor
