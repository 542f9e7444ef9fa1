/*
 * Formats each log line into a buffer on the stack and passes it to the hook, or to standard
 * output when none is set.
 */
#include "hls/Log.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Zarvo::HLS {

namespace {

constexpr size_t kMaxLineLength = 10239;

std::atomic<HlsLogCallback> logHook = nullptr;

} // namespace

void setLogHook(HlsLogCallback hook)
{
    logHook = hook;
}

void writeLog(HlsLogLevel level, const char* file, int line, const char* format, ...)
{
    std::array<char, kMaxLineLength + 1> text{};
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to fit and still terminated.
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);

    // Read once, so a concurrent setLogHook() cannot clear it between test and call.
    if (const HlsLogCallback hook = logHook) {
        hook(level, text.data());
    } else {
        std::printf("<%s:%d>%s", file, line, text.data());
        std::fflush(stdout);
    }
}

} // namespace Zarvo::HLS
