#include "infra/Timer.h"

#include "infra/Immortal.h"
#include "infra/Print.h"
#include "infra/Semaphore.h"
#include "infra/Thread.h"
#include "infra/Time.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <optional>

namespace Zarvo::Infra {
namespace {

using RecordPtr = std::shared_ptr<TimerRecord>;
/// By due time, on the millisecond clock.
using Schedule = std::multimap<uint64_t, RecordPtr>;

} // namespace

/// Guarded by the manager's mutex, but for the name.
struct TimerRecord {
    std::string name;
    CTimer::Proc proc;
    unsigned long parameter = 0;
    unsigned periodMs = 0;
    unsigned timeoutMs = 0;
    std::optional<Schedule::iterator> scheduled;
    const CThread* callbackThread = nullptr;
};

namespace {

constexpr const char* kIdleThreadName = "[Pooled]";

/// Runs one callback at a time for the manager.
class CTimerThread : public CThread {
public:
    struct Job {
        RecordPtr timer;
        CTimer::Proc proc;
        unsigned long parameter = 0;
        uint64_t deadlineMs = 0; ///< Tells a debugger whether the callback is overdue; 0 for none.
    };

    CTimerThread() : CThread(kIdleThreadName) {}

    void run(Job job)
    {
        m_job = std::move(job);
        m_wake.post();
    }

private:
    void threadProc() override;

    Job m_job;
    CSemaphore m_wake;
};

/// Looks at the schedule every 10 ms and hands the timers that are due to pooled threads.
class TimerManagerInternal : public CThread {
public:
    TimerManagerInternal() : CThread("TimerManager", kPriorityHighest) {}

    static TimerManagerInternal& instance() { return immortal<TimerManagerInternal>(); }

    bool start(const RecordPtr& timer, CTimer::Proc proc, unsigned delayMs, unsigned periodMs, unsigned long parameter,
               unsigned timeoutMs)
    {
        const std::lock_guard lock(m_mutex);
        if (!looping()) {
            m_nowMs = CTime::elapsedMs();
            if (!CreateThread())
                return false;
        }
        std::swap(timer->proc, proc); // The old one is freed outside the lock.
        timer->parameter = parameter;
        timer->periodMs = periodMs;
        timer->timeoutMs = timeoutMs;
        schedule(timer, m_nowMs + delayMs);
        return delayMs > 0 || fireScheduled(timer, m_nowMs);
    }

    bool cancel(const RecordPtr& timer, bool callNow)
    {
        const std::lock_guard lock(m_mutex);
        if (!unschedule(*timer))
            return false;
        return callNow && timer->periodMs == 0 ? dispatch(timer) : true;
    }

    /// Unschedules the timer; false while its callback is still running on another thread after the given time.
    bool tryStop(TimerRecord& timer, std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_mutex);
        return m_callbackEnded.wait_for(lock, patience, [&] {
            unschedule(timer); // Each time, since the callback may have started its timer again.
            return !timer.callbackThread || timer.callbackThread->getThreadID() == Platform::currentThreadId();
        });
    }

    void finish(CTimerThread& thread, TimerRecord& timer)
    {
        const std::lock_guard lock(m_mutex);
        timer.callbackThread = nullptr;
        m_idle.push_back(&thread);
        m_callbackEnded.notify_all();
    }

private:
    static constexpr unsigned kTickMs = 10;

    void threadProc() override
    {
        while (looping()) {
            sleep(kTickMs);
            const std::lock_guard lock(m_mutex);
            m_nowMs = CTime::elapsedMs();
            while (!m_schedule.empty() && m_schedule.begin()->first < m_nowMs) {
                const auto [dueMs, timer] = *m_schedule.begin();
                fireScheduled(timer, dueMs);
            }
        }
    }

    /// Goes before the timers that are due at the same instant.
    void schedule(const RecordPtr& timer, uint64_t dueMs)
    {
        unschedule(*timer);
        timer->scheduled = m_schedule.emplace_hint(m_schedule.lower_bound(dueMs), dueMs, timer);
    }

    bool unschedule(TimerRecord& timer)
    {
        if (!timer.scheduled)
            return false;
        m_schedule.erase(*timer.scheduled);
        timer.scheduled.reset();
        return true;
    }

    bool fireScheduled(const RecordPtr& timer, uint64_t dueMs)
    {
        // Periods that were missed are skipped rather than made up for.
        if (const uint64_t period = timer->periodMs; period != 0)
            schedule(timer, dueMs + period * ((m_nowMs - dueMs) / period + 1));
        else
            unschedule(*timer);
        return dispatch(timer);
    }

    bool dispatch(const RecordPtr& timer)
    {
        if (timer->callbackThread || (m_idle.empty() && !growPool()))
            return false;
        CTimerThread* thread = m_idle.back();
        m_idle.pop_back();
        timer->callbackThread = thread;
        thread->run({timer, timer->proc, timer->parameter, timer->timeoutMs ? m_nowMs + timer->timeoutMs : 0});
        return true;
    }

    bool growPool()
    {
        auto thread = std::make_unique<CTimerThread>();
        if (!thread->CreateThread())
            return false;
        m_idle.push_back(thread.get());
        m_pool.push_back(std::move(thread));
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_callbackEnded;
    uint64_t m_nowMs = 0; ///< The clock at the last tick.
    Schedule m_schedule;
    std::vector<std::unique_ptr<CTimerThread>> m_pool;
    std::vector<CTimerThread*> m_idle;
};

void CTimerThread::threadProc()
{
    while (looping()) {
        m_wake.pend();
        setThreadName(m_job.timer->name.c_str());
        m_job.proc(m_job.parameter);
        const RecordPtr timer = std::exchange(m_job, {}).timer;
        setThreadName(kIdleThreadName);
        TimerManagerInternal::instance().finish(*this, *timer);
    }
}

} // namespace

CTimer::CTimer(const char* name) : m_record(std::make_shared<TimerRecord>())
{
    m_record->name = CThread::boundedName(name);
}

CTimer::~CTimer()
{
    Stop();
}

bool CTimer::Start(const Proc& proc, unsigned delayMs, unsigned periodMs, unsigned long parameter, unsigned timeoutMs)
{
    // A copy, since a callback that fires at once may destroy this timer before the call returns.
    const RecordPtr record = m_record;
    return TimerManagerInternal::instance().start(record, proc, delayMs, periodMs, parameter, timeoutMs);
}

bool CTimer::cancel(bool callNow)
{
    const RecordPtr record = m_record;
    return TimerManagerInternal::instance().cancel(record, callNow);
}

bool CTimer::Stop()
{
    using namespace std::chrono_literals;
    auto& manager = TimerManagerInternal::instance();
    for (auto patience = 10ms; !manager.tryStop(*m_record, patience); patience = 5s)
        INFRA_INFO("CTimer::Stop '%s' wait callback exit!\n", m_record->name.c_str());
    return true;
}

} // namespace Zarvo::Infra
