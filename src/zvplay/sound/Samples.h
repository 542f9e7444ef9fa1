#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace Zarvo::Play {

inline constexpr int kSpeakerRate = 48000;
inline constexpr int kSpeakerChannels = 2;

/// Sound in the speaker's format, the channels interleaved.
using Samples = std::vector<int16_t>;

inline std::chrono::microseconds durationOf(const Samples& samples)
{
    return std::chrono::microseconds(std::ssize(samples) / kSpeakerChannels * std::micro::den / kSpeakerRate);
}

} // namespace Zarvo::Play
