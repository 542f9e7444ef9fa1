#pragma once

#include "netframework/NetHandler.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// What timer events and media receivers share: many handlers served by one periodic tick.
namespace Zarvo::NetFramework {

/// A handler that a TickList calls while it is running. Any thread may change its state.
class CTickedHandler : public CNetHandler {
public:
    /// Closes a handler that is in no list at once. Any other is left out from now on and closed by the next tick, so
    /// handle_close() never overlaps a tick's call. That call may still be running when this returns.
    void Close() override;

protected:
    enum class State { Created, Ready, Running, Stopped, Closed };

    State state() const { return m_state; }
    /// False and no change unless the state is `from`.
    bool changeState(State from, State to) { return m_state.compare_exchange_strong(from, to); }

private:
    friend class TickList;

    virtual void onTick() = 0;

    std::atomic<State> m_state = State::Created;
};

/// The handlers of one tick, in the order added. Any thread may add; one at a time may tick.
class TickList {
public:
    TickList() = default;
    /// Closes the handlers that are left.
    ~TickList();

    /// True when the list was empty.
    bool add(CTickedHandler& handler);
    size_t size() const;
    /// Lets the closed handlers go and calls the running ones, with no lock held. False when none is left.
    bool tick();

private:
    mutable std::mutex m_mutex;
    std::vector<CTickedHandler*> m_handlers;

    std::vector<CTickedHandler*> m_round; ///< the ticking thread's copy
};

/// Keeps ticks on the grid start + k * period, so that a late tick does not delay those after it. In microseconds.
class TickGrid {
public:
    TickGrid(int64_t start, int64_t period) : m_period(period), m_due(start + period) {}

    /// Counts a tick and returns the time from `now` to the next, which is negative when that is overdue. A grid that
    /// is more than 20 periods off is not caught up with but laid anew from `restartAt`.
    int64_t advance(int64_t now, int64_t restartAt);

private:
    int64_t m_period;
    int64_t m_due;
};

} // namespace Zarvo::NetFramework
