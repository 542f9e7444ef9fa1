#pragma once

#include "platform/Thread.h"

#include <thread>

namespace Zarvo::Play {

template <class Work>
std::thread startWorker(const char* name, Work work)
{
    return std::thread([name, work = std::move(work)] {
        Platform::setThreadName(Platform::currentThreadId(), name);
        // A port may be started from a receive loop, whose one processor this thread and the codec's would inherit.
        Platform::clearCurrentThreadAffinity();
        work();
    });
}

/// Waits for a thread that has been told to end. If that is the caller, in a callback, it ends on its own later.
inline void finishWorker(std::thread worker)
{
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else if (worker.joinable())
        worker.join();
}

} // namespace Zarvo::Play
