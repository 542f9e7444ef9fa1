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

/// Adds a sample of that value to runs of equal values.
void addToRuns(std::vector<CBox_stbl::Run>& runs, uint32_t value)
{
    if (!runs.empty() && runs.back().value == value)
        ++runs.back().count;
    else
        runs.push_back({1, value});
}

void writeRuns(ByteWriter& out, const std::vector<CBox_stbl::Run>& runs)
{
    out.be32(static_cast<uint32_t>(runs.size())); // entry_count
    for (const CBox_stbl::Run& run : runs) {
        out.be32(run.count);
        out.be32(run.value);
    }
}

} // namespace

CBox_stbl::Timing CBox_stbl::timing() const
{
    if (auto presented = presentedTiming())
        return std::move(*presented);
    Timing timing{.durations = {}, .duration = uint64_t{m_sampleDelta} * m_samples.size()};
    if (m_lengthened.empty()) {
        timing.durations.push_back({sampleCount(), m_sampleDelta});
        return timing;
    }
    size_t next = 0; ///< The first sample not yet in the runs.
    for (const Lengthened& each : m_lengthened) {
        if (each.sample > next)
            timing.durations.push_back({static_cast<uint32_t>(each.sample - next), m_sampleDelta});
        timing.durations.push_back({1, m_sampleDelta + each.ticks});
        timing.duration += each.ticks;
        next = each.sample + 1;
    }
    if (next < m_samples.size())
        timing.durations.push_back({static_cast<uint32_t>(m_samples.size() - next), m_sampleDelta});
    return timing;
}

void CBox_stbl::lengthenLast(uint32_t ticks)
{
    if (m_samples.empty() || ticks == 0)
        return;
    if (!m_lengthened.empty() && m_lengthened.back().sample == m_samples.size() - 1)
        m_lengthened.back().ticks += ticks;
    else
        m_lengthened.push_back({m_samples.size() - 1, ticks});
}

void CBox_stbl::AddSample(const Mp4SampleInfo& sample)
{
    m_samples.push_back(sample);
    if (!m_inVopOrder || sample.presentationTime >= 0)
        return;
    const int64_t decoded = int64_t{m_sampleDelta} * int64_t(m_samples.size() - 1);
    if (sample.bidirectional) {
        m_samples.back().presentationTime = decoded;
        return;
    }
    if (m_waitingReference)
        m_samples[*m_waitingReference].presentationTime = decoded;
    m_waitingReference = m_samples.size() - 1;
}

int64_t CBox_stbl::shownAt(size_t sample) const
{
    // The last reference picture is shown once the pictures behind it are.
    if (m_inVopOrder && m_waitingReference == sample)
        return int64_t{m_sampleDelta} * int64_t(m_samples.size());
    return m_samples[sample].presentationTime;
}

/// The pictures are decoded at their presentation times in the order shown, each as early as the one that it waits
/// for allows. Nothing where a picture lacks its time, or where the times repeat or wrap.
std::optional<CBox_stbl::Timing> CBox_stbl::presentedTiming() const
{
    if (!m_isVideo || m_samples.size() < 2)
        return std::nullopt;

    std::vector<int64_t> presented;
    presented.reserve(m_samples.size());
    for (size_t i = 0; i < m_samples.size(); ++i) {
        presented.push_back(shownAt(i));
        if (presented.back() < 0)
            return std::nullopt;
    }
    std::vector<int64_t> shown = presented;
    std::ranges::sort(shown);
    if (std::ranges::adjacent_find(shown) != shown.end())
        return std::nullopt;
    closeJumps(presented, shown);
    int64_t delay = 0;
    for (size_t i = 0; i < m_samples.size(); ++i)
        delay = std::max(delay, shown[i] - presented[i]);

    // The last picture is shown for as long as the one before it, but no longer than a frame: where a picture before
    // it is missing, as the last of a bare stream held back by the parser, that step spans two.
    int64_t lastStep = shown.back() - shown[shown.size() - 2];
    if (m_sampleDelta != 0)
        lastStep = std::min<int64_t>(lastStep, m_sampleDelta);
    Timing timing{.duration = 0, .presentationDelay = static_cast<uint64_t>(delay)};
    for (size_t i = 0; i < m_samples.size(); ++i) {
        const int64_t step = i + 1 < shown.size() ? shown[i + 1] - shown[i] : lastStep;
        addToRuns(timing.durations, static_cast<uint32_t>(step));
        timing.duration += static_cast<uint64_t>(step);
        addToRuns(timing.compositionOffsets, static_cast<uint32_t>(presented[i] - shown[i] + delay));
    }
    if (delay == 0)
        timing.compositionOffsets.clear();
    return timing;
}

void CBox_stbl::closeJumps(std::vector<int64_t>& presented, std::vector<int64_t>& shown) const
{
    // A step of more than 10 s, and of more than a few frames, is where the times jump, as where a recording is joined
    // on: the pictures after it follow one frame on, as the sound, timed by its samples, does. The steps of a
    // time-lapse camera, seconds long, stand.
    constexpr int64_t kLongestStep = int64_t{90000} * 10;
    constexpr int64_t kJumpFrames = 4;
    const int64_t longestStep = std::max(kLongestStep, kJumpFrames * int64_t{m_sampleDelta});
    struct Jump {
        int64_t from = 0;   ///< The first time after it,
        int64_t closed = 0; ///< and how much earlier that and every later time is shown.
    };
    std::vector<Jump> jumps;
    for (size_t i = 1; i < shown.size(); ++i) {
        const int64_t step = shown[i] - shown[i - 1];
        if (step > longestStep)
            jumps.push_back({shown[i], (jumps.empty() ? 0 : jumps.back().closed) + step - int64_t{m_sampleDelta}});
    }
    if (jumps.empty())
        return;
    const auto close = [&](int64_t& time) {
        const auto after = std::ranges::upper_bound(jumps, time, {}, &Jump::from);
        if (after != jumps.begin())
            time -= std::prev(after)->closed;
    };
    std::ranges::for_each(presented, close);
    std::ranges::for_each(shown, close);
}

CBox_stbl::CBox_stbl(const Mp4TrackInfo& track, ByteView firstFrame, uint32_t sampleDelta)
    : m_description(track, firstFrame), m_isVideo(track.isVideo()), m_sampleDelta(sampleDelta)
{
}

void CBox_stbl::Write(ByteWriter& out, BoxVariant variant) const
{
    const CBox stbl(out, "stbl");
    m_description.Write(out, variant);
    const Timing times = timing();
    writeTimeToSample(out, times);
    writeCompositionOffsets(out, times);
    if (m_isVideo)
        writeSyncSamples(out);
    writeSampleToChunk(out);
    writeSampleSizes(out);
    writeChunkOffsets(out, variant);
}

void CBox_stbl::writeTimeToSample(ByteWriter& out, const Timing& timing) const
{
    const CBox stts(out, "stts", 0, 0);
    writeRuns(out, timing.durations);
}

void CBox_stbl::writeCompositionOffsets(ByteWriter& out, const Timing& timing) const
{
    if (timing.compositionOffsets.empty())
        return;
    const CBox ctts(out, "ctts", 0, 0);
    writeRuns(out, timing.compositionOffsets);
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
