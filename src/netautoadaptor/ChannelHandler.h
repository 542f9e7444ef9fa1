#pragma once

#include "infra/Thread.h"
#include "platform/Alarm.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace Zarvo::NetAutoAdaptor {

class CStreamChannel;

/// How channels tell their resting worker that they have something to send again, and the alarm that the worker rests
/// on: the first call after it began to rest sets the alarm to its next slot, so that the worker wakes once, when the
/// slot comes. Any thread may call it; wake() takes no other lock, so a policy may call it under its own.
class WorkerWakeup {
public:
    /// Slots of `slotMs` each; this worker's begin `index` / `count` of the way into one.
    WorkerWakeup(int index, int count, const std::atomic<int>& slotMs);

    bool open();
    void wake();
    /// Wakes the worker for good.
    void end();

    uint64_t calls() const;
    /// Rests until wake() was called after `calls()` gave `seen`, then until the slot that it set. That slot; when
    /// the call came before the rest began, the next slot, which is yet to come. None when it ended instead.
    std::optional<int64_t> rest(uint64_t seen);

    /// The worker's first slot after `nowUs`, and its slot whose period holds `nowUs`.
    int64_t nextSlot(int64_t nowUs) const;
    int64_t anchor(int64_t nowUs) const;
    int64_t periodUs() const;

private:
    const int m_index;
    const int m_count;
    const std::atomic<int>& m_slotMs;
    Platform::Alarm m_alarm;

    mutable std::mutex m_mutex;
    uint64_t m_calls = 0;
    int64_t m_slot = 0;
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

    const std::shared_ptr<WorkerWakeup> m_wakeup;

    /// Never held in a call to a channel.
    mutable std::mutex m_mutex;
    Channels m_channels;
};

} // namespace Zarvo::NetAutoAdaptor
