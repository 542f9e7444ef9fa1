#pragma once

#include "infra/Function.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace Zarvo::StreamSvr {

/// Circuit lines pass every threshold.
enum class LogLevel { Circuit = 0, Debug = 2, Note = 3, Info = 4, Warn = 5, Error = 6 };

/// The print log of the streaming libraries. Any thread may print and configure at any time. Outputs run on the
/// printing thread with no lock held, so the callback must cope with concurrent calls. Callers end their own lines.
class CLogPrinter {
public:
    using PrintCallback = Infra::TFunction1<void, const char*>;

    /// Longer lines are cut.
    static constexpr size_t kMaxLineLength = 4093;

    /// The process-wide logger, which the macros below use.
    static CLogPrinter& instance();

    [[gnu::format(printf, 8, 9)]] int print(const void* object, int threadId, const char* file, int line,
                                            const char* module, LogLevel level, const char* format, ...);
    [[gnu::format(printf, 6, 7)]] int printNoObject(const char* file, int line, const char* module, LogLevel level,
                                                    const char* format, ...);

    /// Whether a line of this level would be written anywhere.
    bool enabled(LogLevel level) const;

    /// Lines below this level are dropped. The initial threshold is Info.
    int setLevel(LogLevel level);
    int setStdoutOutput(bool on);
    /// There is no debugger output on this platform, but the callback is fed only while this or stdout is on.
    int setSecondDebugOutput(bool on);
    int setPrintCallback(const PrintCallback& callback);

private:
    struct Origin;

    PrintCallback printCallback();
    [[gnu::format(printf, 4, 0)]] void emit(const Origin& origin, LogLevel level, const char* format,
                                            va_list arguments);

    std::atomic<bool> m_stdoutOutput = true;
    std::atomic<bool> m_debugOutput = false;
    std::atomic<LogLevel> m_threshold = LogLevel::Info;

    std::mutex m_callbackMutex;
    PrintCallback m_callback;
};

} // namespace Zarvo::StreamSvr

#define STREAM_LOG_LINE(object, module, level, ...)                                                                    \
    (::Zarvo::StreamSvr::CLogPrinter::instance().enabled(::Zarvo::StreamSvr::LogLevel::level)                          \
         ? (void)::Zarvo::StreamSvr::CLogPrinter::instance().print(object, ::Zarvo::Platform::currentThreadId(),       \
                                                                   __FILE__, __LINE__, module,                         \
                                                                   ::Zarvo::StreamSvr::LogLevel::level, __VA_ARGS__)   \
         : (void)0)

/// STREAM_LOG(Warn, "lost %d\n", count): a line from a member function, with an empty module name.
#define STREAM_LOG(level, ...) STREAM_LOG_LINE(this, "", level, __VA_ARGS__)
/// The same where there is no object.
#define STREAM_LOG_STATIC(level, ...) STREAM_LOG_LINE(nullptr, "", level, __VA_ARGS__)
/// The same two under the module name "StreamSvr".
#define STREAMSVR_LOG(level, ...) STREAM_LOG_LINE(this, "StreamSvr", level, __VA_ARGS__)
#define STREAMSVR_LOG_STATIC(level, ...) STREAM_LOG_LINE(nullptr, "StreamSvr", level, __VA_ARGS__)
