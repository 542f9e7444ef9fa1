#include "Console.h"

#include <zavirezer/OpenApiRecords.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

constexpr int terminal = STDOUT_FILENO;
int errors = STDERR_FILENO;
std::atomic<bool> interrupted = false;
std::function<int()> cloudProbe;

} // namespace

void divertKitLog(const std::string& path)
{
    const int log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log < 0)
        throw std::runtime_error("cannot write " + path);
    errors = dup(STDERR_FILENO);
    dup2(log, STDERR_FILENO);
    close(log);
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
    if (seconds > 0)
        m_deadline = Clock::now() + std::chrono::round<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::optional<std::string> Outcome::result()
{
    const std::lock_guard lock(m_mutex);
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
        if (const auto failure = result())
            return failure->empty() ? true : throw std::runtime_error(*failure);
    }
    return false;
}
