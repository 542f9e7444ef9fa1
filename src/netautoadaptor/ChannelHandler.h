#pragma once

#include "infra/Thread.h"

#include <atomic>
#include <condition_variable>

namespace Zarvo::NetAutoAdaptor {

class CStreamChannel;

/// How channels tell their worker that they have something to send again. Any thread may call it; wake() takes no
/// other lock, so a policy may call it under its own.
class WorkerWakeup {
public:
    void wake();
    /// Wakes the worker for good.
    void end();

    uint64_t calls() const;
    /// Waits until wake() was called after `calls()` gave `seen`. False when it ended instead.
    bool wait(uint64_t seen);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_woken;
    uint64_t m_calls = 0;
    bool m_resting = false;
    bool m_ended = false;
};

/// A worker that lets each of its channels send once in a time slot. Its thread runs while it has channels, and rests
/// while none of them has anything to send. Any thread may call it, but only one at a time may add.
class CChannelHandler final : private Infra::CThread {
public:
    using Channels = std::vector<std::shared_ptr<CStreamChannel>>;

    /// It is worker `index` of `count`, whose rounds are spread evenly over the slot. `slotMs` must outlive it.
    CChannelHandler(int priority, Policy policy, int index, int count, const std::atomic<int>& slotMs);
    ~CChannelHandler() override;

    /// Holds the channel until it is closed. -1 when the thread cannot be started.
    int add(std::shared_ptr<CStreamChannel> channel);
    Channels channels() const;

private:
    enum class Round { Busy, Idle, Ended };

    void threadProc() override;
    Round serveChannels();
    int64_t anchor(int64_t nowUs, int64_t periodUs) const;

    const int m_index;
    const int m_count;
    const std::atomic<int>& m_slotMs;
    const std::shared_ptr<WorkerWakeup> m_wakeup = std::make_shared<WorkerWakeup>();

    /// Never held in a call to a channel.
    mutable std::mutex m_mutex;
    Channels m_channels;
};

} // namespace Zarvo::NetAutoAdaptor
