#pragma once

#include "netframework/NetHandler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// What timer events and media receivers share: many handlers served by one periodic tick.
namespace Zarvo::NetFramework {

class TickList;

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

    /// From now on the handler is called only at the ticks that it asks for with wantTick(), beginning with the next.
    void tickOnDemand() { m_onDemand = true; }
    /// Asks for a call at the list's next tick, or at the first tick after the handler runs again. Any thread may ask.
    void wantTick();

private:
    friend class TickList;

    virtual void onTick() = 0;
    /// Whether this tick calls the handler, and if so, that the next one need not unless asked.
    bool takeTick() { return !m_onDemand || m_wanted.exchange(false); }

    std::atomic<State> m_state = State::Created;
    std::atomic<bool> m_onDemand = false;
    std::atomic<bool> m_wanted = true;
    std::atomic<TickList*> m_list = nullptr; ///< One that may sleep, which lasts as long as the process.
};

/// The handlers of one tick, in the order added. Any thread may add; one at a time may tick.
class TickList {
public:
    /// A list whose ticking thread may sleep in waitForWork() must outlive its handlers, since they wake it.
    explicit TickList(bool sleeps = false) : m_sleeps(sleeps) {}
    /// Closes the handlers that are left.
    ~TickList();

    /// True when the list was empty.
    bool add(CTickedHandler& handler);
    size_t size() const;
    /// Lets the closed handlers go and calls the running ones that want it, with no lock held. False when none is left.
    bool tick();
    /// For the ticking thread: returns once the next tick has something to do, which is at once while a running
    /// handler takes every tick. Until then the thread sleeps: a handler that wants a tick, one that is added, started
    /// or closed wakes it. True when it slept.
    bool waitForWork();

private:
    friend class CTickedHandler;

    /// Something has changed that the next tick should see.
    void poke();

    const bool m_sleeps;
    mutable std::mutex m_mutex;
    std::condition_variable m_poked;
    std::vector<CTickedHandler*> m_handlers;
    bool m_changed = false;

    std::vector<CTickedHandler*> m_round; ///< the ticking thread's copy
    bool m_tickedAll = false;             ///< the ticking thread's: the last tick called a handler that takes them all
};

/// Keeps ticks on the grid start + k * period, so that a late tick does not delay those after it. In microseconds.
class TickGrid {
public:
    TickGrid(int64_t start, int64_t period) : m_period(period), m_due(start + period) {}

    /// Counts a tick and returns the time from `now` to the next, which is negative when that is overdue. A grid that
    /// is more than 20 periods off is not caught up with but laid anew from `restartAt`.
    int64_t advance(int64_t now, int64_t restartAt);
    /// After a rest: the time from `now` to the first tick of the grid that is still to come, which becomes the next.
    int64_t skipPast(int64_t now);

private:
    int64_t m_period;
    int64_t m_due;
};

} // namespace Zarvo::NetFramework
