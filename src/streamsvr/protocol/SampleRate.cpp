#include "streamsvr/protocol/SampleRate.h"

#include "mediabase/Zvav.h"

namespace Zarvo::StreamSvr {
namespace {

/// Frames know higher rates too, but streams stop at 48 kHz.
constexpr int kLastIndex = 9;

} // namespace

int sampleRateFromIndex(int index)
{
    return index >= 1 && index <= kLastIndex ? MediaBase::zvavSampleRate(index) : -1;
}

uint8_t sampleRateToIndex(int hz)
{
    const auto index = MediaBase::zvavSampleRateIndex(hz);
    return index && *index <= kLastIndex ? *index : kUnknownSampleRateIndex;
}

} // namespace Zarvo::StreamSvr
