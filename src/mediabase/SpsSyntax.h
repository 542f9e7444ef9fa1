// What the parameter sets and slice headers of H.264 and its relatives have in common. Any thread may call it.
#pragma once

#include "mediabase/BitReader.h"
#include "mediabase/PixelAspect.h"

namespace Zarvo::MediaBase {

/// No level of any of these codecs comes near it, and sums and products of such sizes fit an int.
inline constexpr uint32_t kMaxPictureSide = 32768;

/// Enough for the fields that are read from a slice header, so that the picture behind it is never unescaped.
inline constexpr size_t kSliceHeaderBytes = 32;

/// At most `limit` bytes behind the first `headerSize` of a NAL unit, unescaped.
Bytes nalPayload(ByteView nalUnit, size_t headerSize, size_t limit = SIZE_MAX);

/// An ue(v) that fails the reader when it is above `max`.
int readBoundedUe(BitReader& in, uint32_t max);

void skipUes(BitReader& in, int count);

/// Reads a crop flag with its four offsets, and takes them off the size. Offsets that leave no picture are ignored.
void applyCropping(BitReader& in, int chromaFormatIdc, int linesPerRow, int& width, int& height);

/// The start of the VUI: aspect ratio, overscan, video signal type and chroma location. The pixels' shape that it
/// states.
PixelAspect readVuiPictureFormat(BitReader& in);

struct VideoTiming {
    int frameRate = 0;     ///< Rounded down; 0 without timing information.
    int frameDuration = 0; ///< In ticks of 90 kHz, rounded to the nearest; 0 without timing information.
};

/// Reads num_units_in_tick and time_scale. Both are 0 if they are missing or make no sense.
VideoTiming readVideoTiming(BitReader& in, unsigned ticksPerFrame);

} // namespace Zarvo::MediaBase
