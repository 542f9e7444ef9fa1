/*
 * Converts between 16-bit samples and 8-bit companded codes by arithmetic, without tables.
 * Encoding drops the bits below a step and decoding answers with the middle of that step, so a
 * round trip returns a nearby value.
 */
#include "mediabase/G711.h"

#include <algorithm>
#include <bit>

namespace Zarvo::MediaBase {

namespace {

// A code is a sign, a segment of three bits and a step of four, with some or all bits inverted on the line.
constexpr unsigned kSignBit = 0x80;
constexpr unsigned kStepMask = 0x0F;
constexpr unsigned kAlawInversion = 0x55;
constexpr unsigned kUlawInversion = 0xFF;
constexpr unsigned kUlawBias = 0x84;

unsigned segmentOf(unsigned code)
{
    return code >> 4 & 7;
}

unsigned magnitudeOf(int16_t sample)
{
    return sample < 0 ? ~sample : sample;
}

} // namespace

int16_t alawToLinear(uint8_t code)
{
    const unsigned bits = code ^ kAlawInversion;
    const unsigned segment = segmentOf(bits);
    const int middleOfStep = (bits & kStepMask) << 4 | 8;
    // Segments 0 and 1 both have steps of 16. From segment 1 on, a leading bit 0x100 is implied
    // and each further segment doubles the step.
    const int magnitude = segment == 0 ? middleOfStep : (0x100 | middleOfStep) << (segment - 1);
    return static_cast<int16_t>(bits & kSignBit ? magnitude : -magnitude);
}

int16_t ulawToLinear(uint8_t code)
{
    const unsigned bits = code ^ kUlawInversion;
    const int magnitude = ((((bits & kStepMask) << 3) + kUlawBias) << segmentOf(bits)) - kUlawBias;
    return static_cast<int16_t>(bits & kSignBit ? -magnitude : magnitude);
}

uint8_t linearToAlaw(int16_t sample)
{
    const unsigned magnitude = magnitudeOf(sample);
    // A magnitude of 1000 gives segment 2 and step 15, which decodes to 1008.
    const unsigned segment = std::bit_width(magnitude >> 8);
    const unsigned step = magnitude >> (std::max(segment, 1u) + 3) & kStepMask;
    return ((sample < 0 ? 0 : kSignBit) | segment << 4 | step) ^ kAlawInversion;
}

uint8_t linearToUlaw(int16_t sample)
{
    // The bias keeps bit 7 or a higher one set. Without the limit, 32767 + 132 would give segment
    // 8 and spill into the sign bit.
    const unsigned biased = std::min(magnitudeOf(sample) + kUlawBias, 0x7FFFu);
    const unsigned segment = std::bit_width(biased >> 8);
    const unsigned step = biased >> (segment + 3) & kStepMask;
    return ((sample < 0 ? kSignBit : 0) | segment << 4 | step) ^ kUlawInversion;
}

} // namespace Zarvo::MediaBase
