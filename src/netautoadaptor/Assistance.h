#pragma once

#include "netautoadaptor/ChannelHandler.h"

namespace Zarvo::NetAutoAdaptor {

/// Sets up the workers that send for all stream channels of the process. Every result is 0. Any thread but a worker
/// may call it.
class CAssistance {
public:
    /// The time between a worker's rounds, from 1 to 40 ms; at first 10.
    static int setSlot(int ms);
    /// For the workers of the next init(), on the scales of CThread.
    static int setThread(int priority, int policy);
    /// That many workers; one for each processor for 0, and n for each for -n. A second call changes nothing.
    static int init(int threadNum);
    /// Waits for the workers. Channels that are still running send no more.
    static int uninit();
};

/// What is behind CAssistance, for the library itself.
class CAssistanceImp {
public:
    static CAssistanceImp& instance();

    int slot() const { return m_slotMs; }
    /// Any positive time.
    void setSlot(int ms) { m_slotMs = ms; }
    void setThread(int priority, Infra::CThread::Policy policy);
    void init(int threadNum);
    void uninit();

    /// Gives the channel to the worker that `chn` selects. -1 for a negative one. Needs init().
    int addChannel(int chn, std::shared_ptr<CStreamChannel> channel);
    /// -1 when not initialised.
    int channelCount() const;
    /// Prints its settings and every channel's.
    void dump() const;

private:
    CChannelHandler::Channels channels() const;

    std::atomic<int> m_slotMs = 10;

    /// Held throughout init() and uninit(), which call the console and wait for workers. Taken before m_mutex.
    std::mutex m_lifecycleMutex;
    int m_priority = Infra::CThread::kPriorityNormal;
    Infra::CThread::Policy m_policy = Infra::CThread::Policy::Normal;
    std::atomic<int> m_threadNum = 0;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CChannelHandler>> m_chaChain; ///< Empty when not initialised.
};

} // namespace Zarvo::NetAutoAdaptor
