#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Zarvo::Infra {

/// A lock that its holder may enter again; each entry needs its own leave. It also fits the standard guards.
class CLock {
public:
    bool enter()
    {
        lock();
        return true;
    }

    bool leave()
    {
        unlock();
        return true;
    }

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

/// The name to use where the code counts on entering again.
using CReentrantLock = CLock;

/// Holds a lock to the end of the block: `const CLockGuard guard(m_lock);`
using CLockGuard = std::lock_guard<CLock>;

using AtomicCounter = std::atomic<int32_t>;

inline void atomicInit(AtomicCounter& counter, int32_t value)
{
    counter = value;
}

/// Answers the new value.
inline int32_t atomicIncrement(AtomicCounter& counter)
{
    return ++counter;
}

/// Answers the new value.
inline int32_t atomicDecrement(AtomicCounter& counter)
{
    return --counter;
}

} // namespace Zarvo::Infra
