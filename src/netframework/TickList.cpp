#include "netframework/TickList.h"

#include <cstdlib>

namespace Zarvo::NetFramework {

void CTickedHandler::Close()
{
    // Read before the state changes: from then on a tick may delete a handler that is in its list.
    TickList* const list = m_list;
    const State before = m_state.exchange(State::Closed);
    if (before == State::Created)
        CNetHandler::Close();
    else if (list && before != State::Closed)
        list->poke();
}

void CTickedHandler::wantTick()
{
    m_wanted = true;
    if (TickList* list = m_list)
        list->poke();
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
    if (m_sleeps)
        handler.m_list = this;
    const std::lock_guard lock(m_mutex);
    m_handlers.push_back(&handler);
    m_changed = true;
    m_poked.notify_one();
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
        // What changes from here on is for the next tick to see.
        m_changed = false;
        // Each state is read once: a handler that closes meanwhile is let go by the next tick.
        std::erase_if(m_handlers, [](CTickedHandler* handler) {
            if (handler->state() != CTickedHandler::State::Closed)
                return false;
            handler->CNetHandler::Close();
            return true;
        });
        m_round = m_handlers;
    }
    m_tickedAll = false;
    for (CTickedHandler* handler : m_round) {
        // A handler that is not running keeps its wish for the tick after it runs again.
        if (handler->state() != CTickedHandler::State::Running || !handler->takeTick())
            continue;
        m_tickedAll = m_tickedAll || !handler->m_onDemand;
        handler->onTick();
    }
    return !m_round.empty();
}

bool TickList::waitForWork()
{
    if (m_tickedAll || !m_sleeps)
        return false;
    std::unique_lock lock(m_mutex);
    if (m_changed)
        return false;
    m_poked.wait(lock, [this] { return m_changed; });
    return true;
}

void TickList::poke()
{
    const std::lock_guard lock(m_mutex);
    m_changed = true;
    m_poked.notify_one();
}

int64_t TickGrid::skipPast(int64_t now)
{
    if (m_due <= now)
        m_due += ((now - m_due) / m_period + 1) * m_period;
    return m_due - now;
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
