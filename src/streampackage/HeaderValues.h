// Values that the headers of several containers carry. Any thread may call these.
#pragma once

#include "streampackage/PackageRecords.h"

namespace Zarvo::StreamPackage {

/// Seconds since 1970.
int64_t currentTime();

/// Seconds since 1904, as MP4 boxes count them; it wraps in 2040.
uint32_t currentTime1904();

/// The date-time word of a ZVAV header, in local time, for seconds since 1970. 0 means now.
uint32_t packDateTime(int64_t time);

/// The format tag of a wave format header; 0 for a codec without one.
uint16_t audioFormatTag(EncodeType codec);

} // namespace Zarvo::StreamPackage
