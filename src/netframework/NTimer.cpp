#include "netframework/NTimer.h"

#include "infra/Time.h"
#include "netframework/NetLog.h"

#include <algorithm>

namespace Zarvo::NetFramework {

namespace {

constexpr int64_t kMinDelayUs = 2000;

} // namespace

int CNTimerEvent::Start()
{
    if (changeState(State::Ready, State::Running) || changeState(State::Stopped, State::Running))
        return 0;
    if (state() == State::Created)
        NET_ERROR("this timer event not ready for start!");
    else
        NET_ERROR("this timer event already started!");
    return -1;
}

int CNTimerEvent::Stop()
{
    if (changeState(State::Running, State::Stopped))
        return 0;
    NET_ERROR("Can't stop a timer event not in running state!");
    return -1;
}

bool CNTimerEvent::set_event_ready()
{
    if (changeState(State::Created, State::Ready))
        return true;
    NET_ERROR("this timer event already started!");
    return false;
}

CNTimer* CNTimer::Create(int64_t periodUs)
{
    auto* timer = new CNTimer(periodUs);
    timer->CreateTimer(periodUs);
    return timer;
}

CNTimer::CNTimer(int64_t periodUs) : m_grid(static_cast<int64_t>(Infra::CTime::elapsedUs()), periodUs) {}

int CNTimer::AddEvent(CNTimerEvent* event)
{
    if (!event || !event->set_event_ready())
        return -1;
    m_events.add(*event);
    return 0;
}

int64_t CNTimer::handle_timeout(int /*timerId*/)
{
    m_events.tick();
    const auto now = static_cast<int64_t>(Infra::CTime::elapsedUs());
    return std::max(m_grid.advance(now, now), kMinDelayUs);
}

int CNTimer::handle_close(CNetHandler* /*self*/)
{
    delete this;
    return 0;
}

} // namespace Zarvo::NetFramework
