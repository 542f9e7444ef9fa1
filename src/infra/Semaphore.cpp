#include "infra/Semaphore.h"

#include "infra/Assert.h"

#include <limits>

namespace Zarvo::Infra {

CSemaphore::CSemaphore(int initialCount) : m_count(initialCount)
{
    INFRA_ASSERT(initialCount >= 0);
}

int CSemaphore::pend()
{
    std::unique_lock lock(m_mutex);
    m_posted.wait(lock, [this] { return m_count > 0; });
    --m_count;
    return 0;
}

int CSemaphore::pend(unsigned timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_count > 0; }))
        return -1;
    --m_count;
    return 0;
}

int CSemaphore::post()
{
    // Notifies under the lock: the woken thread may destroy the semaphore at once.
    const std::lock_guard lock(m_mutex);
    if (m_count == std::numeric_limits<int>::max())
        return -1;
    ++m_count;
    m_posted.notify_one();
    return 0;
}

} // namespace Zarvo::Infra
