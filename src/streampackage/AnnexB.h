// H.264 and MPEG-4 byte streams in the form that file containers store. Any thread may call these.
#pragma once

#include "mediabase/ByteWriter.h"

namespace Zarvo::StreamPackage {

/// Writes each NAL unit behind its four-byte big-endian length. Bytes ahead of the first start code are skipped.
void annexBToLengthPrefixed(ByteView source, MediaBase::ByteWriter& out);

/// The most that `size` bytes can become: a unit grows by one byte at worst, and takes four at least.
constexpr size_t maxLengthPrefixedSize(size_t size)
{
    return size + size / 4;
}

/// The first parameter set of its kind, without its start code. Empty when there is none that a 16-bit length can hold.
ByteView extractSps(ByteView source);
ByteView extractPps(ByteView source);

/// The AVCDecoderConfigurationRecord of ISO/IEC 14496-15. Either parameter set may be missing.
void writeAvcDecoderConfiguration(MediaBase::ByteWriter& out, ByteView sps, ByteView pps);
inline constexpr size_t kEmptyAvcDecoderConfigurationSize = 11;

struct Mpeg4KeyFrame {
    ByteView configuration;
    ByteView picture;
};

/// Takes as the configuration what lies from the first of the `opening` start codes to the next of the `closing` ones,
/// and as the picture what follows. A frame that lacks either is all picture.
Mpeg4KeyFrame splitMpeg4KeyFrame(ByteView frame, std::initializer_list<uint8_t> opening,
                                 std::initializer_list<uint8_t> closing);

} // namespace Zarvo::StreamPackage
