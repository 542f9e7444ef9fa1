#include "Files.h"

#include "support/Process.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace Zarvo::Soak {

namespace {

long entriesOf(const char* folder)
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

Playability playabilityOf(const std::string& path)
{
    // Decoding everything finds what a glance at the header would not: a missing index, a cut sample.
    const Test::ProcessResult decoded = Test::run("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
    Playability result{.errors = decoded.err};
    if (decoded.exitCode != 0 && result.errors.empty())
        result.errors = "ffmpeg ended with " + std::to_string(decoded.exitCode);
    const Test::ProcessResult counted = Test::run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                                  "stream=nb_read_frames -of csv=p=0 '" +
                                                  path + "'");
    if (counted.exitCode == 0 && !counted.out.empty() && std::isdigit(static_cast<unsigned char>(counted.out[0])))
        result.pictures = std::stoi(counted.out);
    return result;
}

Levels levelsNow()
{
    Levels levels{.threads = entriesOf("/proc/self/task"), .descriptors = entriesOf("/proc/self/fd")};
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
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
        if (std::getline(std::ifstream(thread.path() / "comm"), name))
            ++names[name];
    }
    return names;
}

} // namespace Zarvo::Soak
