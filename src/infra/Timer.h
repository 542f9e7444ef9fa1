#pragma once

#include "infra/Function.h"

#include <memory>

namespace Zarvo::Infra {

struct TimerRecord;

/// Runs a callback once or periodically, to within 10 ms, on a pooled thread. One timer's callbacks never overlap:
/// a firing that falls into a running callback is lost. Any thread may call any operation, and the callback may
/// even destroy its timer.
class CTimer {
public:
    using Proc = TFunction1<void, unsigned long>;

    explicit CTimer(const char* name);
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    /// Schedules the timer anew; a period of 0 fires once. A delay of 0 fires at once, and fails if the last
    /// callback is still running. `timeoutMs` is how long a callback is expected to take; nothing enforces it.
    bool Start(const Proc& proc, unsigned delayMs, unsigned periodMs, unsigned long parameter = 0,
               unsigned timeoutMs = 0);
    /// Unschedules without waiting; false when not started. With `callNow` a one-shot timer fires at once instead.
    bool cancel(bool callNow = false);
    /// Unschedules and, unless called from the callback, waits until that has returned.
    bool Stop();

private:
    /// Shared with the thread that runs the callback.
    std::shared_ptr<TimerRecord> m_record;
};

} // namespace Zarvo::Infra
