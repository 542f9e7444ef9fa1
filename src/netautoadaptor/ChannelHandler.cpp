#include "netautoadaptor/ChannelHandler.h"

#include "infra/Time.h"
#include "netautoadaptor/StreamChannel.h"

#include <cstdlib>

namespace Zarvo::NetAutoAdaptor {

namespace {

/// A worker that is further off its schedule starts a new one rather than catch up.
constexpr int64_t kMaxLagPeriods = 20;

int64_t clockUs()
{
    return static_cast<int64_t>(Infra::CTime::elapsedUs());
}

} // namespace

WorkerWakeup::WorkerWakeup(int index, int count, const std::atomic<int>& slotMs)
    : m_index(index), m_count(count), m_slotMs(slotMs)
{
}

bool WorkerWakeup::open()
{
    return m_alarm.open();
}

int64_t WorkerWakeup::periodUs() const
{
    return m_slotMs * int64_t{1000};
}

int64_t WorkerWakeup::anchor(int64_t nowUs) const
{
    const int64_t period = periodUs();
    return nowUs / period * period + m_index * period / m_count;
}

int64_t WorkerWakeup::nextSlot(int64_t nowUs) const
{
    const int64_t slot = anchor(nowUs);
    return slot > nowUs ? slot : slot + periodUs();
}

void WorkerWakeup::wake()
{
    const std::lock_guard lock(m_mutex);
    ++m_calls;
    // Only the first call after the worker began to rest sets its alarm.
    if (std::exchange(m_resting, false)) {
        const int64_t now = clockUs();
        m_slot = nextSlot(now);
        m_alarm.ringIn(std::chrono::microseconds(m_slot - now));
    }
}

void WorkerWakeup::end()
{
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_alarm.ringIn({});
}

uint64_t WorkerWakeup::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

std::optional<int64_t> WorkerWakeup::rest(uint64_t seen)
{
    std::unique_lock lock(m_mutex);
    if (m_calls == seen && !m_ended) {
        m_resting = true;
        lock.unlock();
        // An alarm that cannot be waited on leaves the worker ticking at every slot, rather than its channels unserved.
        const bool rang = m_alarm.wait();
        lock.lock();
        m_resting = false;
        if (rang && !m_ended)
            return m_slot;
    }
    if (m_ended)
        return std::nullopt;
    return nextSlot(clockUs());
}

CChannelHandler::CChannelHandler(int priority, Policy policy, int index, int count, const std::atomic<int>& slotMs)
    : CThread("ChannelHandler", priority, policy), m_wakeup(std::make_shared<WorkerWakeup>(index, count, slotMs))
{
}

CChannelHandler::~CChannelHandler()
{
    m_wakeup->end();
    stopAndWait();
}

int CChannelHandler::add(std::shared_ptr<CStreamChannel> channel)
{
    if (!m_wakeup->open())
        return -1;
    channel->setWakeup(m_wakeup);
    std::unique_lock lock(m_mutex);
    m_channels.push_back(std::move(channel));
    if (m_channels.size() > 1) {
        lock.unlock();
        m_wakeup->wake();
        return 0;
    }
    lock.unlock();
    if (CreateThread())
        return 0;
    lock.lock();
    m_channels.clear();
    return -1;
}

CChannelHandler::Channels CChannelHandler::channels() const
{
    const std::lock_guard lock(m_mutex);
    return m_channels;
}

void CChannelHandler::threadProc()
{
    // The schedule is absolute, so a slow round shortens the next wait.
    int64_t base = m_wakeup->anchor(clockUs());
    for (int64_t round = 1; looping(); ++round) {
        const uint64_t wakeups = m_wakeup->calls();
        const Round served = serveChannels();
        if (served == Round::Ended)
            return;
        const int64_t period = m_wakeup->periodUs();
        // Nothing to send: rather than tick in vain, rest until a channel has something, and then until the next slot
        // of a schedule anchored anew, by when the frames that came with that one are there too.
        if (served == Round::Idle) {
            const std::optional<int64_t> slot = m_wakeup->rest(wakeups);
            if (!slot)
                return;
            base = *slot;
            round = -1;
        }
        const int64_t now = clockUs();
        int64_t wait = (round + 1) * period + base - now;
        if (std::abs(wait) > kMaxLagPeriods * period) {
            base = m_wakeup->anchor(now);
            round = 0;
            wait = period;
        }
        if (wait >= 1000)
            sleep(static_cast<unsigned>(wait / 1000));
    }
}

CChannelHandler::Round CChannelHandler::serveChannels()
{
    bool idle = true;
    for (size_t i = 0;;) {
        std::unique_lock lock(m_mutex);
        if (i == m_channels.size())
            return idle ? Round::Idle : Round::Busy;
        std::shared_ptr<CStreamChannel> channel = m_channels[i];
        lock.unlock();
        if (const CStreamChannel::Round served = channel->sendRound(); served != CStreamChannel::Round::Stopped) {
            idle = idle && served == CStreamChannel::Round::Idle;
            ++i;
            continue;
        }

        lock.lock();
        m_channels[i].swap(m_channels.back());
        m_channels.pop_back();
        const bool none = m_channels.empty();
        // Under the lock, so that whoever adds the next channel finds the thread ending and starts another.
        if (none && looping())
            cancelThread();
        lock.unlock();
        if (none)
            return Round::Ended;
    }
}

} // namespace Zarvo::NetAutoAdaptor
