#pragma once

#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

/// Also the track's ID.
enum class TrackType : uint32_t { Video = 1, Audio = 2 };

/// What a track is made of, as its first frame tells.
struct Mp4TrackInfo {
    TrackType type = TrackType::Video;
    EncodeType encodeType{};

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelAspectWidth = 0; ///< 0 by 0 where the stream alone tells the pixels' shape.
    uint32_t pixelAspectHeight = 0;
    uint32_t frameRate = 0;     ///< Not 0 for video.
    uint32_t frameDuration = 0; ///< For video, in ticks of 90 kHz; 0 where the rate tells.

    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint32_t sampleRate = 0;

    bool isVideo() const { return type == TrackType::Video; }
};

struct Mp4SampleInfo {
    uint64_t position = 0; ///< Of its first byte in the output.
    uint32_t length = 0;
    bool sync = false;
    int64_t presentationTime = -1; ///< In ticks of the video's time scale, on the source's clock; -1 for none.
    bool bidirectional = false;    ///< A B picture.
};

} // namespace Zarvo::StreamPackage
