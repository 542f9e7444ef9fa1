#pragma once

#include "support/Process.h"

/// What the benchmarks share: their input, measuring a program, and the rows that they print.
namespace Zarvo::Bench {

/// Ten minutes of 1080p H.264 at 4 Mbit/s, the same pictures in both files. Made once for each build folder.
std::string longZvavFile();
std::string longTsFile();
/// The same pictures in Matroska, which, like ZVAV, frames each picture with its length: ffmpeg cannot read ZVAV.
std::string longMatroskaFile();
/// The same pictures with 8 kHz G.711 A-law, as a camera records them, and in Matroska for ffmpeg.
std::string longZvavFileWithSound();
std::string longMatroskaFileWithSound();
/// Ten seconds of the same, as a raw H.264 stream.
std::string tenSecondsFile();

/// What this process has used so far, its threads included.
double processCpuSeconds();

/// The thread switches of a running process so far, all its threads together: where a thread went to sleep, which is
/// as often as it is woken, and where the scheduler took its processor away.
struct ThreadSwitches {
    double wakes = 0;
    double preempted = 0;

    double total() const { return wakes + preempted; }
    ThreadSwitches operator-(const ThreadSwitches& before) const
    {
        return {wakes - before.wakes, preempted - before.preempted};
    }
};
ThreadSwitches threadSwitches(pid_t process);

/// The cheapest of three runs of a command that has to succeed.
Test::ProcessResult measure(const std::string& command);

// Each row is printed, and also added to the file that $ZV_BENCH_ROWS names, for the table of a whole run.

/// A row for a cost beside a peer's cost for the same work.
void reportRatio(const std::string& what, double ours, double peer, const std::string& unit, double targetRatio);

/// A row for a figure that has a limit of its own.
void reportLimit(const std::string& what, double ours, const std::string& unit, double limit);

} // namespace Zarvo::Bench
