/*
 * Measures files and the process itself for the soak. Files are judged by running ffmpeg and
 * ffprobe on them; threads, descriptors and resident memory are read from /proc, and the heap is
 * asked of the allocator or of the sanitizer's runtime.
 */
#include "Files.h"

#include "support/Process.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes have it, though g++ ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cctype>
#include <filesystem>
#include <fstream>

namespace Zarvo::Soak {

namespace {

// On /proc/self/fd the count includes the descriptor that the iteration itself holds open, the
// same one extra each time.
long entriesOf(const char* folder)
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

long threadCount()
{
    return entriesOf("/proc/self/task");
}

Playability playabilityOf(const std::string& path)
{
    // Decoding everything finds what a glance at the header would not: a missing index, a cut sample.
    const Test::ProcessResult decoded = Test::run("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
    Playability result{.errors = decoded.err};
    // A failure without a message still leaves a text, so empty errors mean that ffmpeg ended with
    // 0.
    if (decoded.exitCode != 0 && result.errors.empty())
        result.errors = "ffmpeg ended with " + std::to_string(decoded.exitCode);
    const Test::ProcessResult counted = Test::run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                                  "stream=nb_read_frames -of csv=p=0 '" +
                                                  path + "'");
    // A sound file prints no count, and a count that is not known is not a number; std::stoi would
    // throw on either, and pictures stays 0.
    if (counted.exitCode == 0 && !counted.out.empty() && std::isdigit(static_cast<unsigned char>(counted.out[0])))
        result.pictures = std::stoi(counted.out);
    return result;
}

long heapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    // Blocks in use within the arenas, plus large ones that were mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

Levels levelsNow()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
    Levels levels{.threads = threadCount(), .descriptors = entriesOf("/proc/self/fd"), .heapMiB = heapBytes() >> 20};
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line gives kB after the label, so 204800 becomes 200 MiB; std::stol skips the blanks
        // and stops at the unit.
        if (line.starts_with("VmRSS:"))
            levels.residentMiB = std::stol(line.substr(6)) / 1024;
    }
    return levels;
}

} // namespace Zarvo::Soak

namespace Zarvo::Soak {

std::map<std::string, int> threadNames()
{
    std::map<std::string, int> names;
    for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        // A thread that ends between the listing and the reading gives no name and is left out.
        if (std::getline(std::ifstream(thread.path() / "comm"), name))
            ++names[name];
    }
    return names;
}

} // namespace Zarvo::Soak
