#pragma once

#include "mediabase/Zvav.h"
#include "support/Media.h"

/// ZVAV streams as a camera would send them, wrapped around ffmpeg's video.
namespace Zarvo::Test {

/// Sound of any codec, in frames that each go after the picture during which they begin.
struct ClipSound {
    uint8_t codec = 0; ///< The ZVAV code.
    int sampleRate = 8000;
    int channels = 1;
    std::vector<std::pair<int, Bytes>> frames; ///< Each beside the millisecond of its first sample.
};

struct ClipOptions {
    VideoOptions video;
    ClipSound sound; ///< Beside the A-law, if both are given.
    Bytes alaw;      ///< 8 kHz mono G.711 A-law, spread evenly between the pictures. None when empty.
    /// Bytes of A-law in each frame of sound, which follows the picture during which it begins; 0 for a frame beside
    /// each picture.
    size_t soundFrameSize = 0;
    Bytes key; ///< When given, the bodies of key pictures are encrypted with it.
    int loops = 1;
    MediaBase::ZVAVDateTime start = {2024, 5, 17, 10, 0, 0};
};

/// Whole frames in the order of their times. The pictures are those of `videoFixture(options.video)`.
std::vector<Bytes> zvavFrames(const ClipOptions& options = {});

Bytes joined(const std::vector<Bytes>& pieces);

/// The frames with each header claiming `length` bytes, and its checksum made to fit.
std::vector<Bytes> claimingLength(std::vector<Bytes> frames, uint32_t length);

} // namespace Zarvo::Test
