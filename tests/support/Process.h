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

/// Runs `command`, a GStreamer pipeline that plays an RTSP stream (gst-launch-1.0 or tests/gst-rtsp-viewer), and gives
/// it `seconds` to end. The pipeline's builder links rtspsrc's pads as they come, and races when they come at once
/// from two streaming threads: now and then a branch is left unlinked ("Delayed linking failed", an assertion that the
/// pad it would link has a peer already, or nothing said) and its sink never sees the end, or the first packets find
/// no pad linked yet ("not-linked"). And gst-launch goes straight to NULL at the end, so that its TEARDOWN cuts the
/// PAUSE that rtspsrc is still writing, which then tells an error of its own whatever the server does. A run that shows
/// one of these is made again, twice at most; any other result stands.
ProcessResult runGStreamer(const std::string& command, int seconds = 40);

/// The standard output of a command that has to succeed. Throws its error output otherwise.
std::string outputOf(const std::string& command);

} // namespace Zarvo::Test
