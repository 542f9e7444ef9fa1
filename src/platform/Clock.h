#pragma once

#include <chrono>

/// The system's two clocks. Any thread may read them.
namespace Zarvo::Platform {

/// The time since some moment before the process began. It never steps back.
std::chrono::microseconds monotonicTime();

/// The time since 1970-01-01 00:00:00 UTC. It steps when the system's clock is set.
std::chrono::microseconds wallTime();

} // namespace Zarvo::Platform
