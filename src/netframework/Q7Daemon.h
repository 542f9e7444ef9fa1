#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zarvo::NetFramework {

/// The output side of a debug console. The library has no console of its own.
class IConsoleConnection {
public:
    virtual ~IConsoleConnection() = default;

    /// 0 when the text was sent. Calls never overlap, and must not call CQ7Daemon::Print.
    virtual int send(std::string_view text) = 0;
};

/// The process's debug commands, and the output of those commands and of traces. Any thread may call it.
class CQ7Daemon {
public:
    using Function = void (*)(int argument);

    struct Command {
        Function function;
        std::string name;
        std::string help; ///< in the console's code page, GBK
    };

    /// -1 without a function or a name, for a name that is taken, and when 1024 commands are registered.
    static int AddCommand(Function function, std::string_view name, std::string_view help);
    /// The commands in the order of registration, for a console to list and run.
    static std::vector<Command> GetCommands();

    /// Replaces the console; null detaches it.
    static void AttachConsole(std::shared_ptr<IConsoleConnection> console);
    /// Sends at most 4095 characters to the console, if there is one. A longer text is dropped.
    [[gnu::format(printf, 1, 2)]] static void Print(const char* format, ...);

    /// Switched by the commands "threadpool" and "MediaBufferPrt".
    static inline std::atomic<bool> traceDispatch = false;
    static inline std::atomic<bool> traceMediaBuffer = false;
};

} // namespace Zarvo::NetFramework
