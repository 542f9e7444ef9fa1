#include "streamsvr/media/SessionTimer.h"

#include "infra/Immortal.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

constexpr int64_t kSecondUs = 1'000'000;

struct SharedClock {
    std::mutex mutex;
    NetFramework::CNTimer* real = nullptr;
    NetFramework::CNTimer* replacement = nullptr;
};

} // namespace

CSessionTimer* CSessionTimer::create()
{
    auto& clock = Infra::immortal<SharedClock>();
    const std::lock_guard lock(clock.mutex);
    if (!clock.real)
        clock.real = NetFramework::CNTimer::Create(kSecondUs);
    auto* timer = new CSessionTimer;
    (clock.replacement ? clock.replacement : clock.real)->AddEvent(timer);
    return timer;
}

void CSessionTimer::setClock(NetFramework::CNTimer* clock)
{
    auto& shared = Infra::immortal<SharedClock>();
    const std::lock_guard lock(shared.mutex);
    shared.replacement = clock;
}

int CSessionTimer::start(int seconds, const Proc& proc)
{
    const std::lock_guard lock(m_mutex);
    m_proc = proc;
    m_period = seconds;
    STREAM_LOG(Info, "start time, second(%d)\n", seconds);
    if (state() != State::Running)
        Start();
    return 0;
}

int CSessionTimer::stop()
{
    const std::lock_guard lock(m_mutex);
    STREAM_LOG(Info, "stop time, second(%d)\n", m_period);
    if (state() == State::Running)
        Stop();
    m_proc = {};
    return 0;
}

void CSessionTimer::close()
{
    stop();
    Close();
}

int CSessionTimer::handle_timer_event()
{
    const std::lock_guard lock(m_mutex);
    if (++m_ticks < m_period)
        return 0;
    m_ticks = 0;
    if (m_proc)
        m_proc();
    return 0;
}

int CSessionTimer::handle_close(CNetHandler* /*self*/)
{
    delete this;
    return 0;
}

} // namespace Zarvo::StreamSvr
