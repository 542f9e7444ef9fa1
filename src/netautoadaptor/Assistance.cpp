/*
 * Keeps the process's one set of sending workers and spreads the stream channels over them.
 * CAssistance passes its calls on to the single CAssistanceImp, which holds the workers in
 * m_chaChain from init() to uninit(). The thread settings are read when init() creates the
 * workers, so they must be set before.
 */
#include "netautoadaptor/Assistance.h"

#include "infra/Assert.h"
#include "infra/Immortal.h"
#include "netautoadaptor/Log.h"
#include "netautoadaptor/Stat.h"
#include "netautoadaptor/StreamChannel.h"
#include "platform/Host.h"

#include <algorithm>

namespace Zarvo::NetAutoAdaptor {

int CAssistance::setSlot(int ms)
{
    // The workers hold a reference to this value, so a change reaches those already running.
    CAssistanceImp::instance().setSlot(std::clamp(ms, 1, 40));
    return 0;
}

int CAssistance::setThread(int priority, int policy)
{
    CAssistanceImp::instance().setThread(priority, static_cast<Infra::CThread::Policy>(policy));
    return 0;
}

int CAssistance::init(int threadNum)
{
    CAssistanceImp::instance().init(threadNum);
    return 0;
}

int CAssistance::uninit()
{
    CAssistanceImp::instance().uninit();
    return 0;
}

CAssistanceImp& CAssistanceImp::instance()
{
    return Infra::immortal<CAssistanceImp>();
}

void CAssistanceImp::setThread(int priority, Infra::CThread::Policy policy)
{
    const std::lock_guard lifecycle(m_lifecycleMutex);
    m_priority = priority;
    m_policy = policy;
}

void CAssistanceImp::init(int threadNum)
{
    const std::lock_guard lifecycle(m_lifecycleMutex);
    std::unique_lock lock(m_mutex);
    if (!m_chaChain.empty())
        return;
    // On four processors, 0 gives 4 workers, -2 gives 8, and 3 stays 3.
    const int count = threadNum > 0 ? threadNum : std::max(-threadNum, 1) * Platform::processorCount();
    m_threadNum = count;
    // Index and count stagger the workers within a slot: four of them at 10 ms start 2.5 ms apart.
    // A worker's thread starts with its first channel.
    for (int index = 0; index < count; ++index)
        m_chaChain.push_back(std::make_unique<CChannelHandler>(m_priority, m_policy, index, count, m_slotMs));
    lock.unlock();
    registerStatCommand();
}

void CAssistanceImp::uninit()
{
    const std::lock_guard lifecycle(m_lifecycleMutex);
    std::unique_lock lock(m_mutex);
    // Moved out under the lock but destroyed at the end of the function, because the destructors
    // wait for the threads and m_mutex must not be held that long.
    const auto handlers = std::exchange(m_chaChain, {});
    lock.unlock();
    if (!handlers.empty())
        unregisterStatCommand();
}

int CAssistanceImp::addChannel(int chn, std::shared_ptr<CStreamChannel> channel)
{
    const std::lock_guard lock(m_mutex);
    INFRA_ASSERT_MSG(m_chaChain.size(), "Please initialize Assistance first\n");
    // With four workers, channels 5 and 9 both go to worker 1. The lock is held through add(), so
    // uninit() cannot destroy the worker meanwhile.
    return chn < 0 ? -1 : m_chaChain[static_cast<size_t>(chn) % m_chaChain.size()]->add(std::move(channel));
}

CChannelHandler::Channels CAssistanceImp::channels() const
{
    CChannelHandler::Channels all;
    const std::lock_guard lock(m_mutex);
    for (const auto& handler : m_chaChain)
        std::ranges::move(handler->channels(), std::back_inserter(all));
    return all;
}

int CAssistanceImp::channelCount() const
{
    // The lock ends with this statement; channels() takes the same mutex again and would deadlock
    // otherwise.
    if (const std::lock_guard lock(m_mutex); m_chaChain.empty())
        return -1;
    return static_cast<int>(channels().size());
}

void CAssistanceImp::dump() const
{
    printHeading("-      naastat global config information       -\n");
    NAA_LOG(Info, "-ConfigThreadNum            :%d                 \n", m_threadNum.load());
    NAA_LOG(Info, "-ThreadSlot                 :%d                 \n", slot());
    NAA_LOG(Info, "-ChannelNumber              :%d                 \n", channelCount());
    printRule();
    for (const auto& channel : channels())
        channel->dumpConfigInformation();
}

} // namespace Zarvo::NetAutoAdaptor
