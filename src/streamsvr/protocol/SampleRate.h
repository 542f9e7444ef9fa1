#pragma once

#include <cstdint>

// The sample-rate code of a ZVAV frame's audio record.

namespace Zarvo::StreamSvr {

constexpr uint8_t kUnknownSampleRateIndex = 0xFF;

/// In Hz, or -1 for an index outside 1 to 9.
int sampleRateFromIndex(int index);
/// kUnknownSampleRateIndex for a rate that has no index.
uint8_t sampleRateToIndex(int hz);

} // namespace Zarvo::StreamSvr
