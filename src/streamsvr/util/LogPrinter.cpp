#include "streamsvr/util/LogPrinter.h"

#include "infra/Text.h"
#include "infra/Time.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace Zarvo::StreamSvr {
namespace {

const char* levelName(LogLevel level)
{
    constexpr std::array kNames = {"CIRCUIT", "[]", "DEBUG", "NOTE", "INFO", "WARN", "ERR"};
    const auto index = static_cast<size_t>(level);
    return index < kNames.size() ? kNames[index] : "[]";
}

const char* baseName(const char* path)
{
    if (!path)
        return "";
    const size_t separator = std::string_view(path).find_last_of("/\\");
    return separator == std::string_view::npos ? path : path + separator + 1;
}

} // namespace

struct CLogPrinter::Origin {
    const void* object;
    int threadId;
    const char* file;
    int line;
    const char* module;
};

CLogPrinter& CLogPrinter::instance()
{
    // Never destroyed: the reactor's threads log until the process ends.
    static auto* const logger = new CLogPrinter;
    return *logger;
}

int CLogPrinter::print(const void* object, int threadId, const char* file, int line, const char* module, LogLevel level,
                       const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    emit({object, threadId, file, line, module}, level, format, arguments);
    va_end(arguments);
    return 0;
}

int CLogPrinter::printNoObject(const char* file, int line, const char* module, LogLevel level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    emit({nullptr, 0, file, line, module}, level, format, arguments);
    va_end(arguments);
    return 0;
}

bool CLogPrinter::enabled(LogLevel level) const
{
    return (level >= m_threshold || level == LogLevel::Circuit) && (m_stdoutOutput || m_debugOutput);
}

int CLogPrinter::setLevel(LogLevel level)
{
    m_threshold = level;
    return 0;
}

int CLogPrinter::setStdoutOutput(bool on)
{
    m_stdoutOutput = on;
    return 0;
}

int CLogPrinter::setSecondDebugOutput(bool on)
{
    m_debugOutput = on;
    return 0;
}

int CLogPrinter::setPrintCallback(const PrintCallback& callback)
{
    const std::lock_guard lock(m_callbackMutex);
    m_callback = callback;
    return 0;
}

CLogPrinter::PrintCallback CLogPrinter::printCallback()
{
    const std::lock_guard lock(m_callbackMutex);
    return m_callback;
}

void CLogPrinter::emit(const Origin& origin, LogLevel level, const char* format, va_list arguments)
{
    if (!enabled(level))
        return;

    const Infra::CTime now = Infra::CTime::now();
    std::array<char, kMaxLineLength + 1> line{};
    size_t used = Infra::safeSnprintf(line.data(), line.size(), "|%02d:%02d:%02d|[%s][%s:%d]|%s ", now.hour, now.minute,
                                      now.second, origin.module ? origin.module : "", baseName(origin.file),
                                      origin.line, levelName(level));
    if (origin.object && origin.threadId >= 1)
        used += Infra::safeSnprintf(&line[used], line.size() - used, "[%p], tid:%d, ", origin.object, origin.threadId);
    std::vsnprintf(&line[used], line.size() - used, format, arguments);

    if (m_stdoutOutput)
        std::fputs(line.data(), stdout);
    if (const PrintCallback callback = printCallback())
        callback(line.data());
}

} // namespace Zarvo::StreamSvr
