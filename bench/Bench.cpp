/*
 * Supplies the benchmarks with long recordings, measures commands and processes, and prints the
 * results as rows. The long inputs repeat one ten-second clip kLoops times, and the Matroska file
 * is remuxed from the TS one, so the programs compared read the same pictures. A benchmark asks
 * for its files, gives commands to measure() and passes the figures to reportRatio() or
 * reportLimit(). Both print a line and hand the same values to addRow(), which fills the optional
 * table file. A missed target changes the verdict in the row and nothing else: no exception, no
 * exit code.
 */
#include "Bench.h"

#include "support/Files.h"
#include "support/ZvavClip.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace Zarvo::Bench {

using namespace Test;

namespace {

// 250 frames at the 25 per second that longTsFile() sets are 10 s, and kLoops of them are 600 s.
const VideoOptions kTenSeconds = {.width = 1920,
                                  .height = 1080,
                                  .frames = 250,
                                  .keyInterval = 50,
                                  .encoderArguments = "-b:v 4M -maxrate 4M -bufsize 4M"};
constexpr int kLoops = 60;

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

/// For the table of a whole run: what, ours, unit, peer, ratio, limit and verdict, tab-separated. A figure with a limit
/// of its own has no peer and no ratio.
void addRow(const std::string& what, double ours, const std::string& unit, std::optional<double> peer, double limit,
            bool met)
{
    const char* path = std::getenv("ZV_BENCH_ROWS");
    if (path == nullptr || *path == 0)
        return;
    char row[512];
    if (peer) {
        std::snprintf(row, sizeof row, "%s\t%.3f\t%s\t%.3f\t%.2f\t%.2f\t%s\n", what.c_str(), ours, unit.c_str(), *peer,
                      ours / *peer, limit, verdict(met));
    } else {
        // The peer and ratio columns stay as empty fields, so limit and verdict are the sixth and
        // seventh in both kinds of row.
        std::snprintf(row, sizeof row, "%s\t%.3f\t%s\t\t\t%.2f\t%s\n", what.c_str(), ours, unit.c_str(), limit,
                      verdict(met));
    }
    std::ofstream(path, std::ios::app) << row;
}

std::string longZvavFileOf(const std::string& name, const ClipOptions& clip)
{
    // A file that exists is returned by its name alone. A change to the clip's options needs a new
    // name or a fresh build folder to take effect.
    const std::string path = buildPath("fixtures/" + name);
    if (!std::filesystem::exists(path)) {
        // Writing under another name keeps an interrupted write from passing for a finished file
        // on the next run.
        writeFile(path + ".draft", joined(zvavFrames(clip)));
        std::filesystem::rename(path + ".draft", path);
        // A child's peak memory starts from ours.
        malloc_trim(0);
    }
    return path;
}

/// Repeated with each loop of the pictures.
std::string tenSecondsOfAlaw()
{
    return toneFixture("alaw", 8000, 10);
}

} // namespace

std::string longZvavFile()
{
    return longZvavFileOf("ten-minutes.zvav", {.video = kTenSeconds, .loops = kLoops});
}

std::string longZvavFileWithSound()
{
    return longZvavFileOf("ten-minutes-alaw.zvav",
                          {.video = kTenSeconds, .alaw = readFile(tenSecondsOfAlaw()), .loops = kLoops});
}

std::string longMatroskaFileWithSound()
{
    // The loop option applies to the input after it, the tone, and counts repeats: 59 of them make
    // 60 plays beside pictures already ten minutes long.
    return fixture("-i " + longMatroskaFile() + " -stream_loop " + std::to_string(kLoops - 1) +
                       " -f alaw -ar 8000 -i " + tenSecondsOfAlaw() + " -map 0:v -map 1:a -c copy",
                   "mkv");
}

std::string longTsFile()
{
    const std::string once = fixture("-r 25 -i " + videoFixture(kTenSeconds) + " -c copy", "mp4");
    return fixture("-stream_loop " + std::to_string(kLoops - 1) + " -i " + once + " -c copy", "ts");
}

std::string longMatroskaFile()
{
    return fixture("-i " + longTsFile() + " -c copy", "mkv");
}

std::string tenSecondsFile()
{
    return videoFixture(kTenSeconds);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ThreadSwitches threadSwitches(pid_t process)
{
    ThreadSwitches counted;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // The whole name is compared, because "voluntary_ctxt_switches" is also the tail of
            // the other counter's name.
            const std::string_view name = std::string_view(line).substr(0, line.find(':'));
            if (name == "voluntary_ctxt_switches")
                counted.wakes += std::stod(line.substr(name.size() + 1));
            else if (name == "nonvoluntary_ctxt_switches")
                counted.preempted += std::stod(line.substr(name.size() + 1));
        }
    }
    return counted;
}

ProcessResult measure(const std::string& command)
{
    std::vector<ProcessResult> results;
    for (int round = 0; round < 3; ++round) {
        results.push_back(run(command));
        if (results.back().exitCode != 0)
            throw std::runtime_error(command + " failed: " + results.back().err);
    }
    // The result is one whole run, so its peak memory belongs to the cheapest run and need not be
    // the lowest of the three.
    return std::ranges::min(results, {}, &ProcessResult::cpuSeconds);
}

void reportRatio(const std::string& what, double ours, double peer, const std::string& unit, double targetRatio)
{
    const bool met = ours <= peer * targetRatio;
    std::printf("%-44s %9.3f %-4s peer %9.3f  ratio %5.2f  at most %6.2f  %s\n", what.c_str(), ours, unit.c_str(), peer,
                ours / peer, targetRatio, verdict(met));
    addRow(what, ours, unit, peer, targetRatio, met);
}

void reportLimit(const std::string& what, double ours, const std::string& unit, double limit)
{
    const bool met = ours <= limit;
    // The 33 columns of the unit span reportRatio()'s unit, peer and ratio, which lines up "at
    // most" in both kinds of row.
    std::printf("%-44s %9.3f %-33s at most %6.2f  %s\n", what.c_str(), ours, unit.c_str(), limit, verdict(met));
    addRow(what, ours, unit, std::nullopt, limit, met);
}

} // namespace Zarvo::Bench
