// Conversions of the dates that frames carry. Any thread may call them.
#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <cstdint>

namespace Zarvo::StreamParser {

/// From the 32-bit form of the ZVAV header.
ParserDateTime decodePackedDateTime(uint32_t packed);

/// Seconds since 1970 in the host's zone; all zero if they are out of range.
ParserDateTime localDateTime(int64_t seconds);

/// The reverse, without the millisecond; -1 for a date before 1970.
int64_t makeTime(const ParserDateTime& local);

/// Seconds since 1970 in UTC.
ParserDateTime utcDateTime(uint32_t seconds);

/// Moves `time` on by less than a day.
void advance(ParserDateTime& time, int32_t milliseconds);

} // namespace Zarvo::StreamParser
