#pragma once

#include "infra/Thread.h"

#include <atomic>

namespace Zarvo::NetAutoAdaptor {

class CStreamChannel;

/// A worker that lets each of its channels send once in a time slot. Its thread runs while it has channels. Any
/// thread may call it, but only one at a time may add.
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
    void threadProc() override;
    bool serveChannels();
    int64_t anchor(int64_t nowUs, int64_t periodUs) const;

    const int m_index;
    const int m_count;
    const std::atomic<int>& m_slotMs;

    /// Never held in a call to a channel.
    mutable std::mutex m_mutex;
    Channels m_channels;
};

} // namespace Zarvo::NetAutoAdaptor
