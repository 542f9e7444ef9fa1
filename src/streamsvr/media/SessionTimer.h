#pragma once

#include "infra/Function.h"
#include "netframework/NTimer.h"

#include <mutex>

namespace Zarvo::StreamSvr {

/// Calls a procedure every few seconds, on a reactor thread. All session timers share one network timer.
///
/// Any thread may call it, but not the procedure itself: `start`, `stop` and `close` wait for a running one.
class CSessionTimer final : public NetFramework::CNTimerEvent {
public:
    using Proc = Infra::TFunction0<void>;

    static CSessionTimer* create();
    /// Timers made from now on take a tick of `clock` for a second. Null brings a real one back.
    static void setClock(NetFramework::CNTimer* clock);

    int start(int seconds, const Proc& proc);
    /// The seconds counted so far are kept.
    int stop();
    /// Stops the timer, which then deletes itself.
    void close();

private:
    CSessionTimer() = default;
    ~CSessionTimer() override = default;

    int handle_timer_event() override;
    int handle_close(CNetHandler* self) override;

    std::mutex m_mutex;
    int m_ticks = 0;
    int m_period = 1;
    Proc m_proc;
};

} // namespace Zarvo::StreamSvr
