// The elements of a Matroska file with one video track (RFC 9559). Positions count from the start of the segment's
// data, where two regions of fixed size leave room for all that is known only at the end. Any thread may call these.
#pragma once

#include "streampackage/PackageRecords.h"
#include "streampackage/matroska/Ebml.h"

#include <optional>

namespace Zarvo::StreamPackage {

inline constexpr uint64_t kMkvSegmentHeaderPosition = 47; ///< In the file.
inline constexpr uint64_t kMkvSegmentDataPosition = 59;   ///< In the file.
inline constexpr uint64_t kMkvInfoPosition = 500;
inline constexpr uint64_t kMkvTracksPosition = 562;
inline constexpr uint64_t kMkvFirstClusterPosition = 1000;

/// The identifier and size of a cluster.
inline constexpr size_t kMkvClusterHeaderSize = 4 + kEbmlWideSizeLength;

struct MkvTrack {
    /// What the track's region has room for, and the room that the display's size takes of it.
    static constexpr size_t kMaxCodecPrivateSize = 351;
    static constexpr size_t kDisplaySizeSize = 14;

    EncodeType codec{};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    /// The size at which the pictures are shown, where their pixels are not square; 0 by 0 where they are.
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    Bytes codecPrivate;

    /// Sets the display's size from a pixel's width to its height; pixels of no stated shape are square.
    void shapePixels(uint32_t pixelAspectWidth, uint32_t pixelAspectHeight);
    size_t codecPrivateRoom() const { return kMaxCodecPrivateSize - (displayWidth != 0 ? kDisplaySizeSize : 0); }
};

struct MkvCue {
    uint64_t timeMs = 0;
    uint64_t clusterPosition = 0;
    uint64_t positionInCluster = 0;
};

/// All that precedes the tracks' size. The segment's size and the seek positions are still 0.
Bytes mkvFileStart(int64_t secondsSince1970);

Bytes mkvSegmentHeader(uint64_t size);
Bytes mkvSeekRegion(uint64_t cuesPosition);
Bytes mkvTracksRegion(const std::optional<MkvTrack>& track);
Bytes mkvCues(std::span<const MkvCue> cues);

Bytes mkvClusterHeader(uint64_t dataSize);
Bytes mkvClusterTimecode(uint64_t timeMs);

/// What precedes `frameSize` bytes of a frame.
Bytes mkvSimpleBlockHeader(size_t frameSize, uint16_t timeInClusterMs, bool keyFrame);
inline constexpr size_t kMkvMaxBlockHeaderSize = 1 + kEbmlWideSizeLength + 4;

} // namespace Zarvo::StreamPackage
