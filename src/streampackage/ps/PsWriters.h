// The two ways in which our program streams time their packs. The packers and the stream converter both use them.
#pragma once

#include "streampackage/MediaClock.h"
#include "streampackage/ps/ProgramStream.h"

namespace Zarvo::StreamPackage {

/// A clock that counts pictures and wraps at 32 bits, and time stamps a fixed time ahead of it. One thread at a time.
class CPsWriter {
public:
    CPsWriter(uint32_t ptsLead, uint32_t dtsLead) : m_ptsLead(ptsLead), m_dtsLead(dtsLead) {}

    const PsVideoFormat& format() const { return m_format; }
    void setFormat(const PsVideoFormat& format) { m_format = format; }

    uint32_t pts() const { return clock() + m_ptsLead; }

    void writePackHeader(ByteWriter& out, uint8_t stuffing = 0) const;

    /// Moves the clock on and opens a pack.
    void beginPicture(ByteWriter& out, uint8_t stuffing = 0);

    /// Every packet gets the PTS, and the first of the stream a DTS too.
    void writePicture(ByteWriter& out, ByteView picture, bool cutsAtStartCodes);

private:
    uint32_t clock() const { return static_cast<uint32_t>(m_clock.now()); }

    const uint32_t m_ptsLead;
    const uint32_t m_dtsLead;
    PsVideoFormat m_format;
    CMediaClock m_clock{MediaBase::kMpegTicksPerSecond};
    bool m_wroteDts = false;
};

/// The "gaysps" flavour: one clock of whole milliseconds for packs, pictures and sound, and PES headers of one size.
/// One thread at a time.
class CGaysPsWriter {
public:
    const PsVideoFormat& format() const { return m_format; }

    /// The first key picture is at time 0, and so is all that comes before it.
    void nextKeyPicture(const PsVideoFormat& format);
    void nextPicture();

    void writePackHeader(ByteWriter& out) const;
    void writePicture(ByteWriter& out, ByteView picture) const;
    void writeSound(ByteWriter& out, ByteView sound) const { writeAudioPackets(out, sound, ticks()); }

private:
    uint64_t ticks() const { return m_clock.now() * MediaBase::kMpegTicksPerMs; }

    PsVideoFormat m_format;
    CMediaClock m_clock{CMediaClock::kMilliseconds};
    bool m_running = false;
};

} // namespace Zarvo::StreamPackage
