#pragma once

#include "streamapp/server/SvrSessionBase.h"

namespace Zarvo::StreamApp {

/// Keeps a manager's ended sessions for three ticks of its cleanup timer. One thread at a time.
class EndedSessions {
public:
    using SessionPtr = std::shared_ptr<CSvrSessionBase>;

    struct Entry {
        SessionPtr session;
        uint64_t tick;
    };

    void add(SessionPtr session) { m_entries.push_back({std::move(session), m_tick}); }
    const std::deque<Entry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

    /// Counts a tick and hands out those that are due, for the caller to drop with no lock held.
    std::vector<SessionPtr> tick()
    {
        std::vector<SessionPtr> due;
        for (; !empty() && m_tick - m_entries.front().tick >= kTicksUntilDeletion; m_entries.pop_front())
            due.push_back(std::move(m_entries.front().session));
        ++m_tick;
        return due;
    }

private:
    static constexpr uint64_t kTicksUntilDeletion = 3;

    std::deque<Entry> m_entries;
    uint64_t m_tick = 0;
};

} // namespace Zarvo::StreamApp
