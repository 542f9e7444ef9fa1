// The terminal, and the wait for the end of a command. Any thread may call these.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

/// The kit logs to the standard error. This sends that to a file, and keeps the terminal for `complain`. A file of
/// 10 MiB becomes PATH.1, and the log goes on in a new PATH.
void divertKitLog(const std::string& path);

/// On the standard output.
void say(const std::string& line);

/// On the terminal's standard error, after the program's name.
void complain(const std::string& line);

/// Rewrites one line of a terminal; silent when the output goes elsewhere.
void showProgress(const std::string& text);

/// How the open API answers a request of the program's own: an OpenApiResult.
void setCloudProbe(std::function<int()> probe);

/// The meaning of a code with source 99. Without a proper answer, it asks the probe what went wrong.
std::string openApiFailure(const std::string& code);

/// The meaning of a device's code, if it is a failure.
std::optional<std::string> deviceFailure(const std::string& code);

/// How a command ends. The first word counts.
class Outcome {
public:
    /// With an empty `failure`, in success.
    void end(std::string failure = {});

    /// Ends in success that long from now; never, for 0.
    void endAfter(double seconds);

    /// Runs `tick` a few dozen times a second until the end. Throws the failure. False after Ctrl-C.
    bool await(const std::function<void()>& tick = {});

private:
    using Clock = std::chrono::steady_clock;

    std::optional<std::string> result();

    std::mutex m_mutex;
    std::optional<std::string> m_result;
    Clock::time_point m_deadline = Clock::time_point::max();
};
