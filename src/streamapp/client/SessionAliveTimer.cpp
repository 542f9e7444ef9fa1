#include "streamapp/client/SessionAliveTimer.h"

#include "infra/Immortal.h"
#include "infra/Time.h"

#include <chrono>

namespace Zarvo::StreamApp {

namespace {

using NetFramework::CNTimer;

constexpr std::chrono::seconds kTick(CSessionAliveTimer::kTickSeconds);

struct SharedTimer {
    CNTimer& get()
    {
        const std::lock_guard lock(mutex);
        if (!timer)
            timer = CNTimer::Create(std::chrono::microseconds(kTick).count());
        return *timer;
    }

    std::mutex mutex;
    CNTimer* timer = nullptr;
};

std::atomic<uint64_t> injectedMs = 0;

} // namespace

CSessionAliveTimer* CSessionAliveTimer::create(int ownerId)
{
    auto* timer = new CSessionAliveTimer(ownerId);
    Infra::immortal<SharedTimer>().get().AddEvent(timer);
    return timer;
}

void CSessionAliveTimer::start(int seconds, const Infra::TFunction0<void>& proc)
{
    {
        const std::lock_guard lock(m_mutex);
        m_proc = proc;
        m_ticks = seconds > 0 ? (seconds - 1) / kTickSeconds + 1 : 1;
    }
    Start();
}

void CSessionAliveTimer::restart()
{
    const std::lock_guard lock(m_mutex);
    // The next tick may be due at once, so it does not count.
    m_counter = -1;
}

uint64_t CSessionAliveTimer::nowMs()
{
    return Infra::CTime::elapsedMs() + injectedMs.load(std::memory_order_relaxed);
}

void CSessionAliveTimer::useInjectedTicks()
{
    constexpr std::chrono::microseconds kNever = std::chrono::days(1);
    SharedTimer& shared = Infra::immortal<SharedTimer>();
    const std::lock_guard lock(shared.mutex);
    static CNTimer* const idleTimer = CNTimer::Create(kNever.count());
    shared.timer = idleTimer;
}

void CSessionAliveTimer::injectTick()
{
    injectedMs += std::chrono::milliseconds(kTick).count();
    CNetHandler& timer = Infra::immortal<SharedTimer>().get();
    timer.handle_timeout(0);
}

int CSessionAliveTimer::handle_timer_event()
{
    std::unique_lock lock(m_mutex);
    if (++m_counter < m_ticks)
        return 0;
    m_counter = 0;
    const auto proc = m_proc;
    lock.unlock();
    if (proc)
        proc();
    return 0;
}

int CSessionAliveTimer::handle_close(CNetHandler* /*self*/)
{
    m_proc = {};
    if (m_ownerId != 0)
        Notify(m_ownerId, kMsgClosed);
    delete this;
    return -1;
}

} // namespace Zarvo::StreamApp
