#pragma once

#include "streampackage/CallerBlock.h"
#include "streampackage/Package.h"
#include "streampackage/PictureClock.h"
#include "streampackage/matroska/MkvElements.h"

#include <mutex>
#include <optional>

namespace Zarvo::StreamPackage {

/// A Matroska file of H.264 or MPEG-4 video without sound, from the first key picture on. Pictures are timed by their
/// count, in clusters of a second. The file plays only once it is complete. Any thread may call it; the callbacks run
/// under its lock.
class CMkvPacket : public CPackage {
public:
    CMkvPacket(ContainerType type, const PackageCallbacks& callbacks);

    int Open() override;
    int WriteHeader(const PackageStartInfo* startInfo) override;
    int InputFrame(const PackageFrameInfo& frame) override;
    int WriteTail() override;
    int GetIndexInfo(PackageIndexInfo& /*info*/) override { return 0; }

private:
    struct Cluster {
        uint64_t position = 0;
        uint64_t timeMs = 0;
        uint64_t dataSize = 0;
    };

    void noteParameterSets(ByteView picture);
    ByteView beginTrack(const PackageFrameInfo& keyFrame);
    void enterClusterFor(uint64_t timeMs);
    void writeBlock(ByteView picture, bool keyFrame, uint64_t timeMs, MutableByteView room);
    void appendToCluster(ByteView bytes);
    void writeInSegment(uint64_t position, ByteView bytes);
    uint64_t endOfClusters() const;

    std::mutex m_mutex;
    CCallerBlock m_buffer;
    bool m_open = false;
    Bytes m_sps;
    Bytes m_pps;
    std::optional<MkvTrack> m_track;
    std::optional<Cluster> m_cluster; ///< The last one.
    std::vector<MkvCue> m_cues;
    CPictureClock m_clock;
    std::optional<int64_t> m_firstShownAfter; ///< Ticks between the first picture's decoding and its showing.
    /// On the source's clock, where the decode times hide the reordering and pictures are shown by their presentation
    /// times alone.
    std::optional<int64_t> m_firstDecodeTime;
};

} // namespace Zarvo::StreamPackage
