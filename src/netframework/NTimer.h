#pragma once

#include "netframework/TickList.h"

namespace Zarvo::NetFramework {

/// Something that a CNTimer calls at every tick while it is started. Any thread may start, stop or close it.
class CNTimerEvent : public CTickedHandler {
public:
    /// Runs on a reactor thread. The result is not used.
    virtual int handle_timer_event() { return -1; }

    // In the wrong state these log, change nothing and return -1.
    int Start();
    int Stop();

private:
    friend class CNTimer;

    bool set_event_ready();
    void onTick() final { handle_timer_event(); }
};

/// One reactor timer that many events share. Close() ends it and the events that it still has. Any thread may call it.
class CNTimer final : public CNetHandler {
public:
    static CNTimer* Create(int64_t periodUs);

    /// Takes a new event, which can be started from then on. -1 for one that was added or closed before.
    int AddEvent(CNTimerEvent* event);

private:
    explicit CNTimer(int64_t periodUs);
    ~CNTimer() override = default;

    int64_t handle_timeout(int timerId) override;
    int handle_close(CNetHandler* self) override;

    TickGrid m_grid;
    TickList m_events;
};

} // namespace Zarvo::NetFramework
