// Media files cut into the frames that an encoder would make. What cannot be played throws std::runtime_error.
#pragma once

#include "mediabase/Zvav.h"

#include <string>

namespace Zarvo::Sim {

inline constexpr int kFrameRate = 25;

struct ClipFrame {
    MediaBase::ZVAVFrameType type{};
    Bytes extensions; ///< The ZVAV records that tell its format.
    Bytes body;
    int ticks = 1; ///< Its duration.
};

struct Clip {
    std::vector<ClipFrame> frames;
    int ticksPerSecond = kFrameRate;
};

/// From H.264 or H.265 in Annex B, starting at the first key frame. Every key frame gets the parameter sets.
Clip cutVideo(ByteView file);

/// From ADTS AAC, or else from A-law at 8000 Hz in mono.
Clip cutAudio(ByteView file);

Bytes loadFile(const std::string& path);

} // namespace Zarvo::Sim
