// The two ways in which our program streams time their packs. The packers and the stream converter both use them.
#pragma once

#include "streampackage/MediaClock.h"
#include "streampackage/SoundGaps.h"
#include "streampackage/ps/ProgramStream.h"

#include <algorithm>
#include <optional>

namespace Zarvo::StreamPackage {

/// A clock that counts pictures, and time stamps a fixed time ahead of it; the headers keep their low 33 bits. Pictures
/// that bring their own times keep the distances between them instead. One thread at a time.
class CPsWriter {
public:
    CPsWriter(uint64_t ptsLead, uint64_t dtsLead) : m_ptsLead(ptsLead), m_dtsLead(dtsLead) {}

    const PsVideoFormat& format() const { return m_format; }
    void setFormat(const PsVideoFormat& format) { m_format = format; }

    /// Of the latest picture.
    uint64_t pts() const { return m_times ? m_times->presentation : clock() + m_ptsLead; }

    /// The PTS of what is shown at the first picture's decode time.
    uint64_t originPts() const { return m_origin.value_or(0) + m_ptsLead; }

    void writePackHeader(ByteWriter& out, uint8_t stuffing = 0) const;

    /// Behind the map of a stream that sound opens, with no picture yet: its first frame goes into a pack of its own,
    /// for readers take the first time right behind a pack's header for the start and cut what comes before it, and
    /// behind a system header, without which a pack that holds only the map leaves readers unsure of the stream.
    void openSoundAlone(ByteWriter& out) const;

    /// Moves the clock on by one picture at the format's rate, or by `duration` ticks where it is known, and by as many
    /// more as were left out before this one, and opens a pack.
    void beginPicture(ByteWriter& out, uint8_t stuffing = 0, uint32_t duration = 0, uint32_t leftOut = 0);

    /// Opens a pack for a picture whose times are ticks after the first picture's decode time. The clock goes to
    /// the decode time, as far behind the first picture's as the source has it.
    void beginTimedPicture(ByteWriter& out, uint64_t decodeOffset, uint64_t presentationOffset, uint8_t stuffing = 0);

    /// Before the first of untimed pictures: untimed sound that plays for `ticks` comes ahead of it, from where the
    /// pictures' clock would have started, and the pictures start as much later.
    void startPicturesLater(uint64_t ticks) { m_picturesLater = ticks; }

    /// Sound has gone out before any picture, from the clock's start: the first picture starts there too, rather than
    /// a picture later, so that the two begin together.
    void startWithSound() { m_startsWithSound = true; }

    /// Sound at `pts` goes out with no picture yet: the packs' clock follows it, as far behind as the pictures' PTS
    /// are, and never goes back from there. Readers seek by the packs' clock.
    void soundAloneAt(uint64_t pts) { m_soundClock = std::max(m_soundClock, pts - std::min(pts, m_ptsLead)); }

    /// The packs' clock runs `ticks` behind the pictures' decoding that bring their times, from then on: so far ahead
    /// of them sound that comes later in the stream is placed.
    void delayClock(uint64_t ticks) { m_clockDelay = ticks; }

    /// Of the latest picture, where it is decoded before it is shown.
    std::optional<uint64_t> reorderedDts() const
    {
        return m_times && m_times->decode != m_times->presentation ? std::optional(m_times->decode) : std::nullopt;
    }

    /// Every packet gets the PTS, and the first of the stream a DTS too, as do all of a picture that is decoded
    /// before it is shown.
    void writePicture(ByteWriter& out, ByteView picture, bool cutsAtStartCodes);

private:
    struct Times {
        uint64_t clock = 0;
        uint64_t presentation = 0;
        uint64_t decode = 0;
    };

    uint64_t clock() const { return m_times ? m_times->clock : m_clock.now(); }
    /// Moves the clock on to the next picture, `duration` ticks long where it is known.
    void advance(uint32_t duration);

    const uint64_t m_ptsLead;
    const uint64_t m_dtsLead;
    PsVideoFormat m_format;
    CMediaClock m_clock{MediaBase::kMpegTicksPerSecond};
    std::optional<Times> m_times;     ///< Of the latest picture, where it brought them.
    std::optional<uint64_t> m_origin; ///< The clock at the first picture.
    uint64_t m_clockDelay = 0;
    uint64_t m_picturesLater = 0;
    uint64_t m_soundClock = 0; ///< Of the latest sound that went out alone.
    bool m_wroteDts = false;
    bool m_startsWithSound = false;
};

/// The "gaysps" flavour: one clock for packs, pictures and sound, and PES headers of one size. The clock counts the
/// ticks of 90 kHz, so that pictures of a length that whole milliseconds cannot state keep it. One thread at a time.
class CGaysPsWriter {
public:
    const PsVideoFormat& format() const { return m_format; }

    /// The first key picture is at time 0, and so is all that comes before it. A picture lasts `duration` ticks of
    /// 90 kHz where the stream states it, else one frame at the rate.
    void nextKeyPicture(const PsVideoFormat& format, uint32_t duration = 0, uint32_t leftOut = 0);
    /// The pictures left out before this one last as long as the one before it.
    void nextPicture(uint32_t duration = 0, uint32_t leftOut = 0);

    /// Of the latest picture, in ticks of 90 kHz.
    uint64_t ticks() const { return m_clock.now(); }

    /// A pack header and the PES packets of a picture at the caller's times, in ticks of 90 kHz.
    static void writePackHeader(ByteWriter& out, uint64_t ticks);
    static void writePicture(ByteWriter& out, ByteView picture, uint64_t pts);
    /// The same for the first picture, behind the headers that open the stream at `streamStart` in `out`.
    static void writeFirstPicture(ByteWriter& out, size_t streamStart, ByteView picture, uint64_t ticks, uint64_t pts);

private:
    PsVideoFormat m_format;
    CMediaClock m_clock{MediaBase::kMpegTicksPerSecond};
    bool m_running = false;
    uint32_t m_lastDuration = 0; ///< Of the latest picture, where the stream states it.
};

/// Where sound goes that opens a program stream, with no picture yet: its first frame at the origin, the rest as far
/// from it as the source has them, or untimed, each where the one before ends. One thread at a time.
class CSoundAloneClock {
public:
    /// `presentationTime` is the sound's on the source's clock, or -1; `ticks` how long it sounds.
    uint64_t next(int64_t presentationTime, uint64_t ticks, uint64_t origin);

    /// The source's time of the first timed sound given; nothing before it.
    std::optional<int64_t> firstTime() const { return m_firstTime; }

private:
    std::optional<int64_t> m_firstTime;
    uint64_t m_length = 0; ///< Of all the sound since the start.
};

/// Where the sound of the peers' flavours goes on a clock of 90 kHz: its first frame as far from the first picture as
/// the source has it, the rest one after the other by their lengths, and after the gaps that the source leaves in it.
/// One thread at a time.
class CPeerSoundClock {
public:
    /// Takes note of a picture beside the sound, presented at `presentationTime` on the source's clock, or -1.
    void picture(int64_t presentationTime) { m_gaps.picture(presentationTime); }

    /// `presentationTime` is the sound's on the source's clock, or -1; `ticks` how long it sounds, where its codec
    /// tells. `firstDecodeTime` is the source's time at which the first picture is decoded, where it has one, and
    /// `origin` the time stamp of that moment on the flavour's clock; sound of a length that its codec does not tell
    /// goes to `latest`.
    uint64_t next(int64_t presentationTime, std::optional<uint64_t> ticks, std::optional<int64_t> firstDecodeTime,
                  uint64_t origin, uint64_t latest);

private:
    std::optional<uint64_t> m_start;
    uint64_t m_length = 0; ///< Of all the sound since the start, and the gaps between.
    /// The pictures of these flavours keep the source's times.
    CSoundGaps m_gaps{CSoundGaps::Leaps::Kept};
};

} // namespace Zarvo::StreamPackage
