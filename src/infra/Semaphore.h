#pragma once

#include <condition_variable>
#include <mutex>

namespace Zarvo::Infra {

/// A counting semaphore for any threads. Every operation answers 0 on success and -1 otherwise.
class CSemaphore {
public:
    explicit CSemaphore(int initialCount = 0);

    /// Takes a count, waiting without limit.
    int pend();
    /// Takes a count, waiting at most the given time.
    int pend(unsigned timeoutMs);
    /// Takes a count only if one is free.
    int tryPend() { return pend(0); }
    /// Gives a count; fails at the largest `int`.
    int post();

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    int m_count;
};

} // namespace Zarvo::Infra
