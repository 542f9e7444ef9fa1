/*
 * Sends the kit's standard error to a file while the program keeps the terminal for its own
 * messages, turns error codes into sentences, and waits for a command to end. `divertKitLog` saves
 * the old standard error in `errors`, which `complain` writes to from then on. An `Outcome` keeps
 * the first result from whichever thread reports it, and `await` polls it on the caller's thread,
 * together with the `interrupted` flag that the signal handler sets.
 */
#include "Console.h"

#include <zavirezer/OpenApiRecords.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

constexpr int terminal = STDOUT_FILENO;
int errors = STDERR_FILENO;
std::atomic<bool> interrupted = false;
std::function<int()> cloudProbe;

constexpr off_t kMostLogBytes = off_t{10} << 20;

/// Once the file holds kMostLogBytes, it becomes PATH.1, replacing the one before, and the log goes on in a new one.
[[noreturn]] void rotate(const std::string& path)
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        struct stat file {};
        if (fstat(STDERR_FILENO, &file) != 0 || file.st_size < kMostLogBytes)
            continue;
        const std::string older = path + ".1";
        if (std::rename(path.c_str(), older.c_str()) != 0)
            continue;
        if (const int fresh = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
            fresh >= 0) {
            // Until this swaps the descriptor, the standard error still leads to the renamed file,
            // so lines written meanwhile land there.
            dup2(fresh, STDERR_FILENO);
            close(fresh);
        }
    }
}

} // namespace

void divertKitLog(const std::string& path)
{
    const int log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        throw std::runtime_error("cannot write " + path);
    // The copy has to be taken before `dup2` replaces the descriptor, or `complain` would write
    // into the log.
    errors = dup(STDERR_FILENO);
    dup2(log, STDERR_FILENO);
    struct stat file {};
    // Only a regular file is rotated: renaming a device such as /dev/null could take it from the
    // whole system.
    const bool regular = fstat(log, &file) == 0 && S_ISREG(file.st_mode);
    close(log);
    if (regular)
        std::thread([path] { rotate(path); }).detach();
}

void complain(const std::string& line)
{
    dprintf(errors, "zv-play: %s\n", line.c_str());
}

void say(const std::string& line)
{
    constexpr const char* kClearProgress = "\r\033[K";
    dprintf(terminal, "%s%s\n", isatty(terminal) ? kClearProgress : "", line.c_str());
}

void showProgress(const std::string& text)
{
    if (isatty(terminal))
        dprintf(terminal, "\r%s", text.c_str());
}

void setCloudProbe(std::function<int()> probe)
{
    cloudProbe = std::move(probe);
}

std::string openApiFailure(const std::string& code)
{
    // Only this code leads to the probe, which holds up the caller while it asks; without a probe
    // the default text is used.
    if (code != "-1000")
        return "the cloud service refused: " + code;
    switch (cloudProbe ? cloudProbe() : kOpenApiAnswered) {
    case kOpenApiUnreachable:
        return "the cloud service cannot be reached: check --host and --port";
    case kOpenApiUntrusted:
        return "the cloud service's certificate is not trusted: check --ca";
    case kOpenApiTimedOut:
        return "the cloud service did not answer in time";
    default:
        return "no proper answer from the cloud service: check --host, --port, --ca and --token";
    }
}

std::optional<std::string> deviceFailure(const std::string& code)
{
    if (code == "1")
        return "the device cannot be reached, or it refused the stream";
    if (code == "3")
        return "the device refused the login";
    if (code == "99")
        return "the device is unavailable";
    return std::nullopt;
}

void Outcome::end(std::string failure)
{
    const std::lock_guard lock(m_mutex);
    if (!m_result)
        m_result = std::move(failure);
}

void Outcome::endAfter(double seconds)
{
    const std::lock_guard lock(m_mutex);
    // The time runs from this call, and a second call replaces the deadline. If none is set, it
    // stays at the clock's maximum.
    if (seconds > 0)
        m_deadline = Clock::now() + std::chrono::round<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::optional<std::string> Outcome::result()
{
    const std::lock_guard lock(m_mutex);
    // A result that came before the deadline stays; otherwise the empty string stored here settles
    // success, and a later `end` changes nothing.
    if (!m_result && Clock::now() >= m_deadline)
        m_result.emplace();
    return m_result;
}

bool Outcome::await(const std::function<void()>& tick)
{
    for (const int number : {SIGINT, SIGTERM})
        std::signal(number, [](int) { interrupted = true; });
    for (; !interrupted; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (tick)
            tick();
        // `tick` runs without the lock, so it may call `end` itself, and this check sees that in
        // the same pass.
        if (const auto failure = result())
            return failure->empty() ? true : throw std::runtime_error(*failure);
    }
    return false;
}
