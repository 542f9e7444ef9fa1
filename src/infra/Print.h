// The foundation's log: leveled lines on the standard error and to attached callbacks. Any thread may print.
// A text that does not end in "\n" is continued by the next print. Never print a key or a password, and pass
// addresses through `maskCredentials`.
#pragma once

#include "infra/Function.h"
#include "platform/Thread.h"

namespace Zarvo::Infra {

/// A line is printed when its level is not above the print level, which starts as `Warn`.
enum class PrintLevel { Off, Fatal, Error, Warn, Info, Trace, Debug };

using PrintProc = TFunction1<void, const char*>;

void setPrintLevel(PrintLevel level);
bool isPrinted(PrintLevel level);

/// Whether lines go to the standard error as well as to the callbacks; on at the start. A host that takes the lines
/// into a log of its own turns it off, so that each line is shown once.
void setConsolePrint(bool on);

/// The callback gets every later line with its prefix, on the printing thread, for as long as the process lives.
/// False when it is empty or attached already.
bool attachPrintCallback(const PrintProc& proc);

// Each answers the length of the formatted text, or 0 when the level hides it.
[[gnu::format(printf, 1, 2)]] int printError(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int printWarn(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int printInfo(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int printTrace(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int printDebug(const char* format, ...);

/// Prints with a module's name and, when `line` is above 0, the source position. `function` and `version` are not
/// shown.
[[gnu::format(printf, 7, 8)]] int printLog(PrintLevel level, const char* module, const char* file, const char* function,
                                           int line, const char* version, const char* format, ...);

} // namespace Zarvo::Infra

/// Log lines of a member function, with file, line, object and thread: `INFRA_WARN("bad size %d\n", size);`
#define INFRA_ERROR(...) INFRA_PRINT_OBJECT(Error, __VA_ARGS__)
#define INFRA_WARN(...) INFRA_PRINT_OBJECT(Warn, __VA_ARGS__)
#define INFRA_INFO(...) INFRA_PRINT_OBJECT(Info, __VA_ARGS__)
#define INFRA_TRACE(...) INFRA_PRINT_OBJECT(Trace, __VA_ARGS__)
#define INFRA_DEBUG(...) INFRA_PRINT_OBJECT(Debug, __VA_ARGS__)

/// The same where there is no object.
#define INFRA_STATIC_ERROR(...) INFRA_PRINT_STATIC(Error, __VA_ARGS__)
#define INFRA_STATIC_WARN(...) INFRA_PRINT_STATIC(Warn, __VA_ARGS__)
#define INFRA_STATIC_INFO(...) INFRA_PRINT_STATIC(Info, __VA_ARGS__)
#define INFRA_STATIC_TRACE(...) INFRA_PRINT_STATIC(Trace, __VA_ARGS__)
#define INFRA_STATIC_DEBUG(...) INFRA_PRINT_STATIC(Debug, __VA_ARGS__)

#define INFRA_PRINT_OBJECT(level, format, ...)                                                                         \
    INFRA_PRINT_AT(level, "this:%p tid:%d, " format, static_cast<const void*>(this),                                   \
                   ::Zarvo::Platform::currentThreadId() __VA_OPT__(, ) __VA_ARGS__)

#define INFRA_PRINT_STATIC(level, format, ...)                                                                         \
    INFRA_PRINT_AT(level, "tid:%d, " format, ::Zarvo::Platform::currentThreadId() __VA_OPT__(, ) __VA_ARGS__)

// The arguments of a hidden line are not evaluated.
#define INFRA_PRINT_AT(level, format, ...)                                                                             \
    (::Zarvo::Infra::isPrinted(::Zarvo::Infra::PrintLevel::level)                                                      \
         ? void(::Zarvo::Infra::print##level("[%s:%d] " format, __FILE_NAME__, __LINE__, __VA_ARGS__))                 \
         : void())
