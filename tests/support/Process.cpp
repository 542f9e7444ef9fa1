/*
 * Runs a shell command as a child process whose outputs go to files in memory, and gathers its
 * exit code, output, processor time and peak memory when it ends. `reap` alone fills `m_result`,
 * and the other methods take a filled `m_result` to mean that the child is gone. The free
 * functions build on this: `run` starts and waits, `outputOf` also demands exit code 0, and
 * `runGStreamer` repeats runs that show known races.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace Zarvo::Test {

namespace {

constexpr int kSignalExitBase = 128;
constexpr int kCannotExecute = 127;

std::string contentOf(const Platform::FileDescriptor& file)
{
    // The child writes through the same open file and thus shares its offset. `pread` leaves that
    // offset alone, where `read` would move the place of the child's next write.
    std::string content;
    char block[16384];
    for (ssize_t size; (size = pread(file.get(), block, sizeof block, std::ssize(content))) > 0;)
        content.append(block, size);
    return content;
}

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

// Files in memory need no reader, so a program that prints much does not block as it would on a
// full pipe.
Process::Process(const std::string& command)
    : m_out(memfd_create("out", MFD_CLOEXEC)), m_err(memfd_create("err", MFD_CLOEXEC))
{
    // With exec the program takes the shell's place, so signals and measurements are its own.
    const std::string line = "exec env " + command;
    if (!m_out || !m_err || (m_id = fork()) < 0)
        throw std::runtime_error("cannot start " + command);
    if (m_id == 0) {
        // Set in the child because fork clears it; an ordinary exec keeps it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
        // The copies that `dup2` makes lack the close-on-exec flag, so they outlive the exec while
        // the originals close.
        dup2(m_out.get(), STDOUT_FILENO);
        dup2(m_err.get(), STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
        // Reached only if the shell cannot be executed. `_exit` skips the exit handlers and
        // buffered output copied from the parent.
        _exit(kCannotExecute);
    }
}

Process::~Process()
{
    // Killing first keeps the blocking `reap` short, and reaping leaves no zombie. Both do nothing
    // if the result is already there.
    signal(SIGKILL);
    reap(0);
}

bool Process::running()
{
    reap(WNOHANG);
    return !m_result;
}

void Process::signal(int number)
{
    // After the child is reaped, its number may belong to another process.
    if (!m_result)
        kill(m_id, number);
}

std::string Process::out() const
{
    return contentOf(m_out);
}

std::string Process::err() const
{
    return contentOf(m_err);
}

bool Process::waitForOutput(std::string_view text)
{
    const auto printed = [&] { return (out() + err()).find(text) != std::string::npos; };
    // The wait also stops when the program ends, perhaps just after it printed the text, so the
    // output is searched once more.
    return eventually([&] { return !running() || printed(); }) && printed();
}

ProcessResult Process::wait(std::chrono::milliseconds limit)
{
    if (!eventually([this] { return !running(); }, limit)) {
        signal(SIGKILL);
        // Blocks until the kill has taken effect, so that `m_result` is filled below. The exit
        // code is then 137, 128 + 9, unless the program ended by itself first.
        reap(0);
    }
    return m_result.value();
}

void Process::reap(int options)
{
    int status = 0;
    rusage usage{};
    // With `WNOHANG`, `wait4` gives 0 while the child runs, and `m_result` stays empty.
    if (m_result || wait4(m_id, &status, options, &usage) != m_id)
        return;
    m_result = {
        .exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status),
        .out = out(),
        .err = err(),
        .cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime),
        .peakMemoryKiB = usage.ru_maxrss,
    };
}

ProcessResult run(const std::string& command)
{
    return Process(command).wait();
}

ProcessResult runGStreamer(const std::string& command, int seconds)
{
    constexpr int kTimedOut = 124;
    // Two of the messages count only beside a failed exit code; the others call for another run
    // even after exit code 0.
    const auto racedItsBuilder = [](const ProcessResult& result) {
        const std::string said = result.out + result.err;
        const auto says = [&](const char* text) { return said.find(text) != std::string::npos; };
        // Where both links are made at the same moment, GLib warns that the builder let go of its handlers twice, or
        // GStreamer that it looked for a pad to link beside one that had just been linked, or, where the stream then
        // stalls, that a pad that it was linking is gone.
        return result.exitCode == kTimedOut || says("Delayed linking failed") || says("reason not-linked") ||
               (result.exitCode != 0 && says("has no handler with id")) || says("gst_rtspsrc_pause ()") ||
               says("gst_element_get_compatible_pad: assertion") ||
               (result.exitCode != 0 && says("gst_pad_get_parent_element: assertion"));
    };
    // `timeout` exits with 124 when the time is up. Should the limit of `Process::wait` come
    // first, the code is 137, which by itself brings no new run.
    const std::string timed = "timeout " + std::to_string(seconds) + " " + command;
    ProcessResult result = run(timed);
    for (int again = 0; again < 2 && racedItsBuilder(result); ++again)
        result = run(timed);
    return result;
}

std::string outputOf(const std::string& command)
{
    ProcessResult result = run(command);
    if (result.exitCode != 0)
        throw std::runtime_error(command + " ended with " + std::to_string(result.exitCode) + ": " + result.err);
    // A member of a local is not moved by a plain return, so without `std::move` the output would
    // be copied.
    return std::move(result.out);
}

} // namespace Zarvo::Test
