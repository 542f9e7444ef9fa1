#pragma once

#include "streampackage/mp4/SampleDescription.h"

#include <optional>
#include <vector>

namespace Zarvo::StreamPackage {

/// The "stbl" box of a track. Every sample is a chunk of its own. Pictures that all bring their presentation times
/// last as those tell, in the order shown; other samples last equally long. One thread at a time.
class CBox_stbl {
public:
    struct Run {
        uint32_t count = 0;
        uint32_t value = 0;
        bool operator==(const Run&) const = default;
    };

    /// In the media's time scale.
    struct Timing {
        std::vector<Run> durations;
        std::vector<Run> compositionOffsets; ///< Empty where every sample is shown as it is decoded.
        uint64_t duration = 0;
        uint64_t presentationDelay = 0; ///< Of the first picture shown.
    };

    CBox_stbl(const Mp4TrackInfo& track, ByteView firstFrame, uint32_t sampleDelta);

    CBox_stsd& description() { return m_description; }
    void AddSample(const Mp4SampleInfo& sample);
    /// Untimed pictures of MPEG-4 with B VOPs: a B VOP is shown as it is decoded, any other VOP when the next of those
    /// is decoded.
    void showInVopOrder() { m_inVopOrder = true; }
    bool empty() const { return m_samples.empty(); }
    /// In the media's time scale: how long a sample lasts, unless its times tell.
    uint32_t sampleDelta() const { return m_sampleDelta; }
    void setSampleDelta(uint32_t ticks) { m_sampleDelta = ticks; }
    /// Of sound: the last sample lasts `ticks` longer, for a gap that the source keeps silent after it.
    void lengthenLast(uint32_t ticks);

    /// In the media's time scale.
    uint64_t duration() const { return timing().duration; }

    Timing timing() const;

    void Write(ByteWriter& out, BoxVariant variant) const;

private:
    uint32_t sampleCount() const { return static_cast<uint32_t>(m_samples.size()); }
    std::optional<Timing> presentedTiming() const;
    /// Of the presentation times of the pictures, in the order decoded and in the order shown.
    void closeJumps(std::vector<int64_t>& presented, std::vector<int64_t>& shown) const;
    void writeTimeToSample(ByteWriter& out, const Timing& timing) const;
    void writeCompositionOffsets(ByteWriter& out, const Timing& timing) const;
    void writeSyncSamples(ByteWriter& out) const;
    void writeSampleSizes(ByteWriter& out) const;
    void writeChunkOffsets(ByteWriter& out, BoxVariant variant) const;

    CBox_stsd m_description;
    bool m_isVideo;
    uint32_t m_sampleDelta;
    /// Of a sample, when it is shown.
    int64_t shownAt(size_t sample) const;

    std::vector<Mp4SampleInfo> m_samples;
    bool m_inVopOrder = false;
    std::optional<size_t> m_waitingReference; ///< Shown when the next reference picture is decoded.
    struct Lengthened {
        size_t sample = 0;
        uint32_t ticks = 0;
    };
    std::vector<Lengthened> m_lengthened; ///< Of sound, in the order of the samples.
};

} // namespace Zarvo::StreamPackage
