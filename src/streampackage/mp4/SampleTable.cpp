#include "streampackage/mp4/SampleTable.h"

namespace Zarvo::StreamPackage {

namespace {

void writeSampleToChunk(ByteWriter& out)
{
    const CBox stsc(out, "stsc", 0, 0);
    out.be32(1); // entry_count
    out.be32(1); // first_chunk
    out.be32(1); // samples_per_chunk
    out.be32(1); // sample_description_index
}

} // namespace

CBox_stbl::CBox_stbl(const Mp4TrackInfo& track, ByteView firstFrame, uint32_t sampleDelta)
    : m_description(track, firstFrame), m_isVideo(track.isVideo()), m_sampleDelta(sampleDelta)
{
}

void CBox_stbl::Write(ByteWriter& out, BoxVariant variant) const
{
    const CBox stbl(out, "stbl");
    m_description.Write(out, variant);
    writeTimeToSample(out);
    if (m_isVideo)
        writeSyncSamples(out);
    writeSampleToChunk(out);
    writeSampleSizes(out);
    writeChunkOffsets(out, variant);
}

void CBox_stbl::writeTimeToSample(ByteWriter& out) const
{
    const CBox stts(out, "stts", 0, 0);
    out.be32(1); // entry_count
    out.be32(sampleCount());
    out.be32(m_sampleDelta);
}

void CBox_stbl::writeSyncSamples(ByteWriter& out) const
{
    const CBox stss(out, "stss", 0, 0);
    out.be32(static_cast<uint32_t>(std::ranges::count(m_samples, true, &Mp4SampleInfo::sync)));
    for (uint32_t i = 0; i < sampleCount(); ++i) {
        if (m_samples[i].sync)
            out.be32(i + 1);
    }
}

void CBox_stbl::writeSampleSizes(ByteWriter& out) const
{
    const CBox stsz(out, "stsz", 0, 0);
    out.be32(0); // no common size
    out.be32(sampleCount());
    for (const Mp4SampleInfo& sample : m_samples)
        out.be32(sample.length);
}

void CBox_stbl::writeChunkOffsets(ByteWriter& out, BoxVariant variant) const
{
    const bool large = variant.large || (!m_samples.empty() && m_samples.back().position > UINT32_MAX);
    const CBox offsets(out, large ? "co64" : "stco", 0, 0);
    out.be32(sampleCount());
    for (const Mp4SampleInfo& sample : m_samples) {
        if (large)
            out.be64(sample.position);
        else
            out.be32(static_cast<uint32_t>(sample.position));
    }
}

} // namespace Zarvo::StreamPackage
