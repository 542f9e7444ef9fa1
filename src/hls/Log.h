#pragma once

// The module's log: one hook for the whole process, or standard output without one. Any thread may call it.

#include "hls/HlsApi.h"

namespace Zarvo::HLS {

void setLogHook(HlsLogCallback hook);

[[gnu::format(printf, 4, 5)]] void writeLog(HlsLogLevel level, const char* file, int line, const char* format, ...);

} // namespace Zarvo::HLS

#define HLS_LOG(level, ...) ::Zarvo::HLS::writeLog(HLS_LOG_##level, __FILE_NAME__, __LINE__, __VA_ARGS__)

/// A line that begins with the function and line it comes from.
#define HLS_TRACE(level, format, ...) HLS_LOG(level, "[%s %d]" format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
