#pragma once

#include "streampackage/mp4/SampleTable.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// The "trak" box of one medium. One thread at a time.
class CBox_trak {
public:
    CBox_trak(const Mp4TrackInfo& info, ByteView firstFrame);

    EncodeType encodeType() const { return m_info.encodeType; }
    CBox_stbl& sampleTable() { return m_sampleTable; }

    /// In the movie's time scale, of what is shown or heard.
    uint64_t duration() const;

    /// Of sound: samples at the end that only fill the last frame.
    void addPadding(uint32_t samples) { m_paddingSamples += samples; }

    /// Of video: shows nothing for so many ticks of the movie's time scale before the first picture.
    void startAfter(uint32_t ticks) { m_emptyStart = ticks; }

    /// A sample's time on the source's clock, in ticks of 90 kHz; negative for none.
    void noteSourceTime(int64_t time)
    {
        if (time >= 0 && (!m_sourceStart || time < *m_sourceStart))
            m_sourceStart = time;
    }

    /// When the first of its samples is shown or heard on the source's clock. None where they came untimed.
    std::optional<int64_t> sourceStart() const { return m_sourceStart; }

    /// Keeps the track silent or dark for so many ticks of the movie's time scale, beyond `startAfter`, so that it
    /// begins as far from the other track as in the source.
    void startLate(uint32_t ticks) { m_lateStart = ticks; }

    void Write(ByteWriter& out, BoxVariant variant) const;

private:
    uint32_t timeScale() const;
    void writeTrackHeader(ByteWriter& out) const;
    void writeEdits(ByteWriter& out) const;
    void writeMediaHeader(ByteWriter& out) const;
    void writeHandler(ByteWriter& out) const;
    void writeMediaKindHeader(ByteWriter& out) const;

    Mp4TrackInfo m_info;
    uint32_t m_creationTime;
    CBox_stbl m_sampleTable;
    uint64_t m_paddingSamples = 0;
    uint32_t m_emptyStart = 0;
    uint32_t m_lateStart = 0;
    std::optional<int64_t> m_sourceStart;

    uint64_t emptyStart() const { return uint64_t{m_emptyStart} + m_lateStart; }
};

} // namespace Zarvo::StreamPackage
