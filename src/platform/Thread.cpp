#include "platform/Thread.h"

#include <array>
#include <cstdio>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace Zarvo::Platform {

int currentThreadId()
{
    return gettid();
}

bool setThreadName(int threadId, std::string_view name)
{
    constexpr size_t kMaxNameLength = 15;
    const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/comm";
    FILE* file = std::fopen(path.c_str(), "we");
    if (!file)
        return false;
    const std::string_view shown = name.substr(0, kMaxNameLength);
    const bool written = std::fwrite(shown.data(), 1, shown.size(), file) == shown.size();
    return std::fclose(file) == 0 && written;
}

bool setCurrentThreadPriority(ThreadPriority priority)
{
    // Steps from the process's own nice value, so that a user who lowered the whole program is obeyed.
    constexpr std::array kNiceSteps{19, 10, 5, 0, -1, -2, -5};
    const int nice =
        getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) + kNiceSteps.at(static_cast<size_t>(priority));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), nice) == 0;
}

bool setCurrentThreadAffinity(int processor)
{
    cpu_set_t allowed;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) != 0)
        return false;
    int index = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || index++ != processor)
            continue;
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        CPU_SET(cpu, &chosen);
        return sched_setaffinity(0, sizeof chosen, &chosen) == 0;
    }
    return false;
}

bool clearCurrentThreadAffinity()
{
    cpu_set_t allowed;
    return sched_getaffinity(getpid(), sizeof allowed, &allowed) == 0 &&
           sched_setaffinity(0, sizeof allowed, &allowed) == 0;
}

} // namespace Zarvo::Platform
