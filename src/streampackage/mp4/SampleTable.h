#pragma once

#include "streampackage/mp4/SampleDescription.h"

namespace Zarvo::StreamPackage {

/// The "stbl" box of a track. Every sample lasts equally long and is a chunk of its own. One thread at a time.
class CBox_stbl {
public:
    CBox_stbl(const Mp4TrackInfo& track, ByteView firstFrame, uint32_t sampleDelta);

    CBox_stsd& description() { return m_description; }
    void AddSample(const Mp4SampleInfo& sample) { m_samples.push_back(sample); }

    /// In the media's time scale.
    uint64_t duration() const { return uint64_t{m_sampleDelta} * m_samples.size(); }

    void Write(ByteWriter& out, BoxVariant variant) const;

private:
    uint32_t sampleCount() const { return static_cast<uint32_t>(m_samples.size()); }
    void writeTimeToSample(ByteWriter& out) const;
    void writeSyncSamples(ByteWriter& out) const;
    void writeSampleSizes(ByteWriter& out) const;
    void writeChunkOffsets(ByteWriter& out, BoxVariant variant) const;

    CBox_stsd m_description;
    bool m_isVideo;
    uint32_t m_sampleDelta;
    std::vector<Mp4SampleInfo> m_samples;
};

} // namespace Zarvo::StreamPackage
