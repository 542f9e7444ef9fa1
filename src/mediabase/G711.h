#pragma once

#include <cstdint>

/// The two companding laws of ITU-T G.711, one sample at a time.
namespace Zarvo::MediaBase {

int16_t alawToLinear(uint8_t code);
int16_t ulawToLinear(uint8_t code);

/// As in the ITU's reference, a negative sample's magnitude is its one's complement.
uint8_t linearToAlaw(int16_t sample);
uint8_t linearToUlaw(int16_t sample);

} // namespace Zarvo::MediaBase
