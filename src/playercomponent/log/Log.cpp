/*
 * Turns log calls into records and writes them to the console and, once one is opened, to a file.
 * writeLog drops what the tag's threshold excludes, formats the rest and hands it to CLogManager,
 * where the throttle decides whether it is written. Lines of the libraries below enter by
 * callbacks and join at the same write(). One mutex guards thresholds, throttle and sinks, so a
 * sink must not log through here itself.
 */
#include "playercomponent/log/Log.h"

#include "infra/Immortal.h"
#include "infra/Print.h"
#include "infra/Text.h"
#include "infra/Time.h"
#include "playercomponent/StreamingStack.h"
#include "playercomponent/log/LogSinks.h"
#include "playercomponent/log/LogThrottle.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstdarg>
#include <map>
#include <mutex>
#include <optional>

namespace Zarvo::QMCommon {

namespace {

// Indexed by LogLevel, so the order must follow the enum. The last index is 4, which is why a
// threshold of 5 passes everything.
constexpr const char* kLevelWords[] = {"FATAL", "ERROR", "WARNF", "INFOF", "DEBUG"};
constexpr int kPassEverything = 5;

/// Owns the thresholds and the sinks, and takes over the logs of the libraries below.
class CLogManager {
public:
    /// For what must not start anything: thresholds, and the lines that starting itself prints.
    static CLogManager& unstarted() { return Infra::immortal<CLogManager>(); }

    static CLogManager& instance()
    {
        static std::once_flag started;
        // The first caller runs start() and others wait for it. Code that runs inside start() must
        // use unstarted(), since entering the same call_once again would deadlock.
        std::call_once(started, start);
        return unstarted();
    }

    int threshold(std::string_view tag)
    {
        const std::lock_guard lock(m_mutex);
        const auto entry = m_thresholds.find(tag);
        // The entry for the empty tag is the default and exists from construction. After
        // setLogThreshold(2, nullptr), a tag without its own entry passes only FATAL and ERROR,
        // levels 0 and 1.
        return entry != m_thresholds.end() ? entry->second : m_thresholds[""];
    }

    void setThreshold(const char* tag, int level)
    {
        const std::lock_guard lock(m_mutex);
        m_thresholds[tag] = level;
    }

    void openFile(const char* name, int maxSize, CFileLogInfo::Mode mode)
    {
        // The earlier sink closes first: the new one may be about to empty the same file.
        const std::lock_guard lock(m_mutex);
        m_file.emplace(name, maxSize, mode).open();
    }

    void write(const char* tag, const LogRecord& record)
    {
        const std::lock_guard lock(m_mutex);
        const CLogThrottle::Verdict verdict = m_throttle.take(tag, record.line, CLogThrottle::Clock::now());
        // Summaries go out before the current line, under its tag and with a fresh time. They
        // bypass the throttle, and are written even when the line itself is held back.
        for (const std::string& summary : verdict.summaries) {
            const Infra::CTime now = Infra::CTime::now();
            LogRecord counted;
            counted.level = LogLevel::Warn;
            Infra::safeSnprintf(counted.line, sizeof counted.line, "%s|%02d-%02d %02d:%02d:%02d|%d|%s",
                                kLevelWords[static_cast<int>(LogLevel::Warn)], now.month, now.day, now.hour, now.minute,
                                now.second, Platform::currentThreadId(), summary.c_str());
            writeToSinks(tag, counted);
        }
        if (verdict.write)
            writeToSinks(tag, record);
    }

    void flush()
    {
        const std::lock_guard lock(m_mutex);
        if (m_file)
            m_file->flush();
    }

private:
    void writeToSinks(const char* tag, const LogRecord& record)
    {
        m_console.write(tag, record);
        if (m_file)
            m_file->write(tag, record);
    }

    static void start()
    {
        Infra::setPrintLevel(Infra::PrintLevel::Debug);
        // The console sink shows the foundation's lines; its own console would show them a second time.
        Infra::setConsolePrint(false);
        Infra::attachPrintCallback(&onInfraPrint);

        // Before the stack starts, which already logs.
        StreamSvr::CLogPrinter& streamLog = StreamSvr::CLogPrinter::instance();
        streamLog.setStdoutOutput(false);
        streamLog.setSecondDebugOutput(true);
        streamLog.setPrintCallback(&onStreamPrint);
        streamLog.setLevel(StreamSvr::LogLevel::Debug);

        startStreamingStack();
    }

    static void onInfraPrint(const char* line) { forward("Infra", line); }
    static void onStreamPrint(const char* line) { forward("RTSP", line); }

    /// They pass whatever the threshold, unless it turns the log off.
    static void forward(const char* tag, const char* line)
    {
        // The streaming stack logs while start() is still running, hence unstarted().
        if (!line || unstarted().threshold(tag) <= 0)
            return;
        LogRecord record;
        Infra::safeSnprintf(record.line, sizeof record.line, "%s", line);
        unstarted().write(tag, record);
    }

    std::mutex m_mutex;
    std::map<std::string, int, std::less<>> m_thresholds = {{"", kPassEverything}};
    CStdLogInfo m_console;
    std::optional<CFileLogInfo> m_file;
    CLogThrottle m_throttle;
};

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

std::string sourcePosition(const char* file, int line)
{
    if (!file)
        return {};
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole name
    // stays. For "a/b.cpp" the separator is at 1 and the name starts at 2.
    const size_t nameStart = std::string_view(file).find_last_of("/\\") + 1;
    return Infra::formatString("<%s:%d>", file + nameStart, line);
}

} // namespace

void writeLog(const char* file, int line, const char* /*function*/, LogLevel level, const char* tag, const char* format,
              ...)
{
    // Checked before any formatting, and without starting the manager, so a dropped line costs
    // only the lookup.
    if (static_cast<int>(level) >= getLogThreshold(tag))
        return;

    // Longer messages are cut to 1023 characters and stay terminated.
    char message[1024] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    const Infra::CTime now = Infra::CTime::now();
    LogRecord record;
    record.level = level;
    Infra::safeSnprintf(record.line, sizeof record.line, "%s|%02d-%02d %02d:%02d:%02d|%d|%s%s",
                        kLevelWords[static_cast<int>(level)], now.month, now.day, now.hour, now.minute, now.second,
                        Platform::currentThreadId(), sourcePosition(file, line).c_str(), message);
    CLogManager::instance().write(orEmpty(tag), record);
}

int getLogThreshold(const char* tag)
{
    return CLogManager::unstarted().threshold(orEmpty(tag));
}

void setLogThreshold(int level, const char* tag)
{
    CLogManager::unstarted().setThreshold(orEmpty(tag), level);
}

void addFileLog(const char* name, int maxSize, int mode)
{
    CLogManager::instance().openFile(orEmpty(name), maxSize, static_cast<CFileLogInfo::Mode>(mode));
}

void flushLog()
{
    // A flush at shutdown must not start the streaming stack just because nothing was logged
    // before.
    CLogManager::unstarted().flush();
}

std::string addressForLog(std::string_view url, std::string_view secret)
{
    constexpr std::string_view kMask = "***";
    std::string text = Infra::maskCredentialsAndQuery(url);
    // An empty secret would match at every position, and the loop below would insert masks without
    // end.
    if (secret.empty())
        return text;
    // The search resumes behind the mask, or a secret such as "*" would match its own replacement
    // forever: "a*b" becomes "a***b" and the next search starts at 4.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size()))
        text.replace(at, secret.size(), kMask);
    return text;
}

} // namespace Zarvo::QMCommon
