/*
 * Formats a print call into a buffer on the stack and passes the text to the console and the
 * attached callbacks. The exported print functions collect their arguments for the internal
 * `print`, which filters by level, adds a prefix at the start of a line and notes whether the text
 * ended that line. The level, the console switch and the line state are atomics shared by all
 * threads; the callback list is a snapshot that is replaced under a mutex.
 */
#include "infra/Print.h"

#include "infra/Immortal.h"
#include "infra/Time.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace Zarvo::Infra {
namespace {

struct LevelStyle {
    const char* plainWord;
    const char* moduleWord;
    const char* colour;
};

/// From `Fatal` on.
constexpr std::array<LevelStyle, 6> kStyles{{
    {"fatal ", "fatal ", "\033[35m"},
    {"error ", "error ", "\033[31m"},
    {"warn  ", "warn ", "\033[33m"},
    {"info  ", "info ", "\033[32m"},
    {"trace ", "trace ", "\033[37m"},
    {"debug ", "debug ", "\033[36m"},
}};
constexpr const char* kPlainColour = "\033[0m";

// Levels up to and including this one are printed.
std::atomic<PrintLevel> printLevel = PrintLevel::Warn;
std::atomic<bool> consolePrint = true;
// False after a text without a closing newline, so that the next call continues the line without a
// prefix.
std::atomic<bool> atLineStart = true;

/// Attaching replaces the list, so that printing neither allocates nor holds a lock during a callback.
struct Callbacks {
    using List = std::vector<PrintProc>;

    // The lock covers only the copying of the pointer. The copy keeps the old list alive for a
    // thread that is still going through it when a new list is attached.
    std::shared_ptr<const List> current()
    {
        const std::lock_guard lock(mutex);
        return list;
    }

    std::mutex mutex;
    std::shared_ptr<const List> list = std::make_shared<List>();
};

/// Where a line comes from; the plain print functions have no module.
struct Source {
    const char* module = nullptr;
    const char* file = nullptr;
    int line = 0;
};

/// A line on the printing thread's stack. What does not fit is cut off.
class Line {
public:
    // The rest of the buffer stays uninitialised, which spares clearing 8192 bytes for each print.
    Line() { m_text[0] = '\0'; }

    [[gnu::format(printf, 2, 0)]] int appendList(const char* format, va_list arguments)
    {
        const int room = kSize - m_length;
        const int wanted = std::vsnprintf(m_text.data() + m_length, static_cast<size_t>(room), format, arguments);
        // `vsnprintf` answers the length it wanted, not what it wrote, and a negative number on
        // error. With 8190 characters stored, `room` is 2, so a text of 5 adds 1 and the
        // terminator takes the last byte. `room` therefore never falls below 1.
        const int added = std::clamp(wanted, 0, room - 1);
        m_length += added;
        m_text[static_cast<size_t>(m_length)] = '\0';
        return added;
    }

    [[gnu::format(printf, 2, 3)]] void append(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        appendList(format, arguments);
        va_end(arguments);
    }

    const char* text() const { return m_text.data(); }
    bool empty() const { return m_length == 0; }
    bool isFinished() const { return !empty() && m_text[static_cast<size_t>(m_length) - 1] == '\n'; }

private:
    static constexpr int kSize = 8192;

    std::array<char, kSize> m_text;
    int m_length = 0;
};

void appendPrefix(Line& line, const LevelStyle& style, const Source& source)
{
    const CTime now = CTime::now();
    line.append("%02d:%02d:%02d|[%s] %s", now.hour, now.minute, now.second, source.module ? source.module : "",
                source.module ? style.moduleWord : style.plainWord);
    if (source.file && source.line > 0) {
        const char* slash = std::strrchr(source.file, '/');
        line.append("%s %d ", slash ? slash + 1 : source.file, source.line);
    }
    line.append("tid:%d ", Platform::currentThreadId());
}

/// Standard error, not output: a log must not mix with what the host program writes.
void writeToConsole(const Line& line, const LevelStyle& style)
{
    // This switch silences the console alone; the callbacks still get the text.
    if (!consolePrint)
        return;
    // Colour codes go only to a terminal, so a redirected log holds no escape sequences.
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s%s%s", style.colour, line.text(), kPlainColour);
    else
        std::fputs(line.text(), stderr);
    if (line.isFinished())
        std::fflush(stderr);
}

// Answers the length of the caller's text as stored, without the prefix, or 0 for a level that is
// filtered out.
[[gnu::format(printf, 3, 0)]] int print(PrintLevel level, const Source& source, const char* format, va_list arguments)
{
    if (!isPrinted(level))
        return 0;
    // Callers often log a failure first and look at errno afterwards.
    const int savedErrno = errno;
    // The table starts at level 1: level 3 takes index 2, while 0 and 9 are clamped to the first
    // and the last style.
    const int styleIndex = std::clamp(static_cast<int>(level), 1, static_cast<int>(kStyles.size())) - 1;
    const LevelStyle& style = kStyles[static_cast<size_t>(styleIndex)];

    Line line;
    if (atLineStart)
        appendPrefix(line, style, source);
    const int length = line.appendList(format, arguments);
    // An empty text in the middle of a line sends nothing and leaves the line state alone.
    if (!line.empty()) {
        atLineStart = line.isFinished();
        writeToConsole(line, style);
        // No lock is held while the callbacks run, so one of them may attach another, which is
        // first called for a later print.
        const auto callbacks = immortal<Callbacks>().current();
        // Callbacks get the text without colour codes. It lies on this stack frame, so a callback
        // must copy what it wants to keep.
        for (const PrintProc& callback : *callbacks)
            callback(line.text());
    }
    errno = savedErrno;
    return length;
}

} // namespace

void setPrintLevel(PrintLevel level)
{
    printLevel = level;
}

void setConsolePrint(bool on)
{
    consolePrint = on;
}

bool isPrinted(PrintLevel level)
{
    // Relaxed order is enough, since the level guards no other data.
    return level <= printLevel.load(std::memory_order_relaxed);
}

bool attachPrintCallback(const PrintProc& proc)
{
    auto& callbacks = immortal<Callbacks>();
    // Held across both the search and the replacement, so two threads cannot attach equal
    // callbacks at once.
    const std::lock_guard lock(callbacks.mutex);
    if (proc.empty() || std::ranges::find(*callbacks.list, proc) != callbacks.list->end())
        return false;
    // Printing threads may be reading the current list, so it is copied and extended, never
    // changed in place.
    auto longer = std::make_shared<Callbacks::List>(*callbacks.list);
    longer->push_back(proc);
    callbacks.list = std::move(longer);
    return true;
}

// Only the variadic function itself can start its argument list.
#define DEFINE_PLAIN_PRINT(level)                                                                                      \
    int print##level(const char* format, ...)                                                                          \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        const int length = print(PrintLevel::level, {}, format, arguments);                                            \
        va_end(arguments);                                                                                             \
        return length;                                                                                                 \
    }

// These pass a source without a module, for which `appendPrefix` picks `plainWord`.
DEFINE_PLAIN_PRINT(Error)
DEFINE_PLAIN_PRINT(Warn)
DEFINE_PLAIN_PRINT(Info)
DEFINE_PLAIN_PRINT(Trace)
DEFINE_PLAIN_PRINT(Debug)

int printLog(PrintLevel level, const char* module, const char* file, const char* /*function*/, int line,
             const char* /*version*/, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // A null module is replaced, because null would make `appendPrefix` treat this as a plain
    // print.
    const int length = print(level, {module ? module : "", file, line}, format, arguments);
    va_end(arguments);
    return length;
}

} // namespace Zarvo::Infra
