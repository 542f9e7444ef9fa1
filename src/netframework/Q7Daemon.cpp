#include "netframework/Q7Daemon.h"

#include "infra/Immortal.h"
#include "infra/Print.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Zarvo::NetFramework {

namespace {

constexpr size_t kMaxCommands = 1024;
constexpr size_t kOutputSize = 4096;

std::vector<CQ7Daemon::Command> builtInCommands()
{
    return {
        // Help: "switches the thread pool's dispatch trace (0 off, 1 on)"
        {[](int on) { CQ7Daemon::traceDispatch = on != 0; }, "threadpool",
         "\xCF\xDF\xB3\xCC\xB3\xD8\xB5\xF7\xB6\xC8\xB8\xFA\xD7\xD9\xBF\xAA\xB9\xD8(0\xB9\xD8\xB1\xD5,"
         "1\xB4\xF2\xBF\xAA)"},
        // Help: "shows the network library's version and build time"
        {[](int) { CQ7Daemon::Print("%s | %s %s\n", "Zarvo<NetFramework> 1.0.0", __DATE__, __TIME__); },
         "netframeworkversion",
         "\xCF\xD4\xCA\xBE\xCD\xF8\xC2\xE7\xBF\xE2\xB5\xC4\xB0\xE6\xB1\xBE\xBA\xCD\xB1\xE0\xD2\xEB\xCA\xB1\xBC\xE4"},
        // Help: "switches the media buffer's trace of buffered amounts (0 off, 1 on)"
        {[](int on) { CQ7Daemon::traceMediaBuffer = on != 0; }, "MediaBufferPrt",
         "\xC3\xBD\xCC\xE5\xBB\xBA\xB3\xE5\xC7\xF8\xBB\xBA\xB4\xE6\xC1\xBF\xB8\xFA\xD7\xD9\xBF\xAA\xB9\xD8"
         "(0\xB9\xD8\xB1\xD5,1\xB4\xF2\xBF\xAA)"},
    };
}

struct Daemon {
    std::mutex commandsMutex;
    std::vector<CQ7Daemon::Command> commands = builtInCommands();

    std::mutex consoleMutex;
    std::shared_ptr<IConsoleConnection> console;
};

std::string withConsoleLineEnds(std::string_view text)
{
    std::string output;
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            output += "\r\n";
        else
            output += c;
    }
    return output;
}

} // namespace

int CQ7Daemon::AddCommand(Function function, std::string_view name, std::string_view help)
{
    if (!function || name.empty())
        return -1;
    Daemon& daemon = Infra::immortal<Daemon>();
    const std::lock_guard lock(daemon.commandsMutex);
    if (daemon.commands.size() >= kMaxCommands) {
        INFRA_STATIC_ERROR("CQ7Daemon::Register func box full!\n");
        return -1;
    }
    if (std::ranges::find(daemon.commands, name, &Command::name) != daemon.commands.end()) {
        INFRA_STATIC_ERROR("TFuncBox::Register already exist!\n");
        return -1;
    }
    daemon.commands.push_back({function, std::string(name), std::string(help)});
    return 0;
}

std::vector<CQ7Daemon::Command> CQ7Daemon::GetCommands()
{
    Daemon& daemon = Infra::immortal<Daemon>();
    const std::lock_guard lock(daemon.commandsMutex);
    return daemon.commands;
}

void CQ7Daemon::AttachConsole(std::shared_ptr<IConsoleConnection> console)
{
    Daemon& daemon = Infra::immortal<Daemon>();
    const std::lock_guard lock(daemon.consoleMutex);
    daemon.console.swap(console);
}

void CQ7Daemon::Print(const char* format, ...)
{
    Daemon& daemon = Infra::immortal<Daemon>();
    const std::lock_guard lock(daemon.consoleMutex);
    if (!daemon.console)
        return;

    char text[kOutputSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text)
        return;

    const std::string output = withConsoleLineEnds({text, static_cast<size_t>(length)});
    for (size_t start = 0; start < output.size(); start += kOutputSize) {
        if (daemon.console->send(std::string_view(output).substr(start, kOutputSize)) != 0)
            return;
    }
}

} // namespace Zarvo::NetFramework
