#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace Zarvo::StreamConvertor {

/// Signed 16-bit samples, channels interleaved.
using Pcm = std::vector<int16_t>;
using PcmView = std::span<const int16_t>;

inline int16_t saturate(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

/// Doubles mono into stereo, or takes the mean of stereo for mono. More channels are mixed down into stereo, or into
/// the mean of that pair, at the level of the loudest channel, each to the side of its speaker: `speakers` names them
/// by the bits of the wave format's mask, and where it does not name one for each channel, they are those that
/// ffmpeg takes for so many channels. False, with nothing changed, for any other change.
bool mixChannels(Pcm& samples, int fromChannels, int toChannels, uint64_t speakers = 0);

} // namespace Zarvo::StreamConvertor
