#pragma once

#include "infra/Function.h"
#include "netframework/NTimer.h"

namespace Zarvo::StreamApp {

/// Calls an RTSP session every so many ticks of one process-wide timer, on a reactor thread.
///
/// Any thread may call it. `Stop` suspends it and `Close` ends it. Neither waits, so the procedure may still be
/// running, or about to: its target must live until the owner has got `kMsgClosed`, which comes with the next tick.
class CSessionAliveTimer final : public NetFramework::CNTimerEvent {
public:
    static constexpr int kTickSeconds = 10;
    /// The message to the owner that the timer is gone.
    static constexpr int kMsgClosed = 1;

    /// `ownerId` is a handler's id, or 0.
    static CSessionAliveTimer* create(int ownerId);

    /// The period is rounded up to whole ticks, of which the first may be short.
    void start(int seconds, const Infra::TFunction0<void>& proc);
    /// A whole period passes from now before the next call.
    void restart();

    /// The clock that sessions measure silence with. Injected ticks move it on.
    static uint64_t nowMs();
    /// For tests: timers made from now on tick only when `injectTick` is called.
    static void useInjectedTicks();
    /// Lets a tick's time pass at once, and ticks on the calling thread.
    static void injectTick();

private:
    explicit CSessionAliveTimer(int ownerId) : m_ownerId(ownerId) {}

    int handle_timer_event() override;
    int handle_close(CNetHandler* self) override;

    const int m_ownerId;

    std::mutex m_mutex;
    int m_counter = 0;
    int m_ticks = 1;
    Infra::TFunction0<void> m_proc;
};

} // namespace Zarvo::StreamApp
