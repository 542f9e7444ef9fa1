#pragma once

#include "platform/FileDescriptor.h"
#include "support/Wait.h"

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>

namespace Zarvo::Test {

struct ProcessResult {
    int exitCode = 0; ///< 128 and the signal's number when one ended it.
    std::string out;
    std::string err;
    double cpuSeconds = 0;
    long peakMemoryKiB = 0; ///< Never less than the starting process held at that moment.
};

/// One program, started from a shell command line, with its output kept. It is killed at the end of the scope, or
/// when the thread that started it ends. One thread at a time.
class Process {
public:
    explicit Process(const std::string& command);
    ~Process();

    pid_t id() const { return m_id; }
    bool running();
    void signal(int number = SIGINT);

    /// What it has printed so far.
    std::string out() const;
    std::string err() const;

    /// False when it ends, or patience does, before `text` appears in either output.
    [[nodiscard]] bool waitForOutput(std::string_view text);

    /// Waits for its end, and kills it when that takes longer than `limit`.
    ProcessResult wait(std::chrono::milliseconds limit = 4 * kPatience);

private:
    void reap(int options);

    Platform::FileDescriptor m_out;
    Platform::FileDescriptor m_err;
    pid_t m_id = -1;
    std::optional<ProcessResult> m_result;
};

ProcessResult run(const std::string& command);

/// The standard output of a command that has to succeed. Throws its error output otherwise.
std::string outputOf(const std::string& command);

} // namespace Zarvo::Test
