#include "netframework/TickList.h"

#include <cstdlib>

namespace Zarvo::NetFramework {

void CTickedHandler::Close()
{
    // From here on a tick may delete a handler that is in its list.
    if (m_state.exchange(State::Closed) == State::Created)
        CNetHandler::Close();
}

TickList::~TickList()
{
    for (CTickedHandler* handler : m_handlers) {
        handler->m_state = CTickedHandler::State::Closed;
        handler->CNetHandler::Close();
    }
}

bool TickList::add(CTickedHandler& handler)
{
    const std::lock_guard lock(m_mutex);
    m_handlers.push_back(&handler);
    return m_handlers.size() == 1;
}

size_t TickList::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_handlers.size();
}

bool TickList::tick()
{
    {
        const std::lock_guard lock(m_mutex);
        // Each state is read once: a handler that closes meanwhile is let go by the next tick.
        std::erase_if(m_handlers, [](CTickedHandler* handler) {
            if (handler->state() != CTickedHandler::State::Closed)
                return false;
            handler->CNetHandler::Close();
            return true;
        });
        m_round = m_handlers;
    }
    for (CTickedHandler* handler : m_round) {
        if (handler->state() == CTickedHandler::State::Running)
            handler->onTick();
    }
    return !m_round.empty();
}

int64_t TickGrid::advance(int64_t now, int64_t restartAt)
{
    constexpr int64_t kMaxPeriodsOff = 20;
    m_due += m_period;
    if (std::abs(m_due - now) <= kMaxPeriodsOff * m_period)
        return m_due - now;
    m_due = restartAt + m_period;
    return m_period;
}

} // namespace Zarvo::NetFramework
