// The kit's log: lines with a level and a tag, on the standard error and in rotating files. Any thread may call it,
// also while the process exits. Never log a key, a token or a device id; addresses go through `addressForLog`.
#pragma once

#include <string>
#include <string_view>

namespace Zarvo::QMCommon {

enum class LogLevel : int { Fatal, Error, Warn, Info, Debug };

/// Writes a line whose level is below its tag's threshold, and adds no line end. The first such line also starts the
/// reactor and registers the streaming components. `file` may be null; `function` is not shown.
[[gnu::format(printf, 6, 7)]] void writeLog(const char* file, int line, const char* function, LogLevel level,
                                            const char* tag, const char* format, ...);

/// The tag "" stands for every tag without a threshold of its own. It starts at 5, which lets all lines pass; 0
/// turns the log off, the lines of the libraries below included.
int getLogThreshold(const char* tag);
void setLogThreshold(int level, const char* tag);

/// Logs into files from now on, in place of any earlier ones. A file is left once it holds `maxSize` bytes. Mode 0
/// numbers the files, mode 1 uses two in turn, any other opens none.
void addFileLog(const char* name, int maxSize, int mode);

void flushLog();

/// The address without its credentials, its query and any mention of `secret`.
std::string addressForLog(std::string_view url, std::string_view secret = {});

} // namespace Zarvo::QMCommon

/// KIT_LOG(Error, "Player", "no port %d\r\n", port)
#define KIT_LOG(level, tag, ...)                                                                                       \
    ::Zarvo::QMCommon::writeLog(__FILE__, __LINE__, __func__, ::Zarvo::QMCommon::LogLevel::level, tag, __VA_ARGS__)
