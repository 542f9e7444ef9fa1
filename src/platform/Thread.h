// The operating system's settings of the calling thread. All of them are wishes that the system may refuse.
#pragma once

#include <string_view>

namespace Zarvo::Platform {

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

/// The id by which the system's tools know the calling thread.
int currentThreadId();

/// Names a thread of this process for debuggers and `top`, which show the first 15 characters.
bool setThreadName(int threadId, std::string_view name);

/// False when refused; raising the priority takes a privilege that most processes lack.
bool setCurrentThreadPriority(ThreadPriority priority);

/// Binds the calling thread to one processor, counted from 0 among those that the process may use.
bool setCurrentThreadAffinity(int processor);
/// Lets the calling thread run on all of those again.
bool clearCurrentThreadAffinity();

} // namespace Zarvo::Platform
