// H.264 byte streams in the form that file containers store. Any thread may call these.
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

} // namespace Zarvo::StreamPackage
