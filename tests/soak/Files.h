// The soak's judgements of what the kit leaves behind, and of the process itself.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace Zarvo::Soak {

/// What ffmpeg makes of a file: the pictures that it decodes, or why it cannot.
struct Playability {
    int pictures = 0;
    std::string errors; ///< What ffmpeg printed at its error level; empty for a sound file.
};

Playability playabilityOf(const std::string& path);

/// The process's threads, open descriptors and memory.
struct Levels {
    long threads = 0;
    long descriptors = 0;
    long residentMiB = 0; ///< After handing free memory back, so that it shows what the process holds.
    long heapMiB = 0;     ///< What the allocator has handed out and not had back.
};

Levels levelsNow();
long threadCount();

/// How many threads of each name the process has.
std::map<std::string, int> threadNames();

} // namespace Zarvo::Soak
