#include "netframework/NetThread.h"

#include "infra/Immortal.h"
#include "infra/Thread.h"
#include "netframework/NetLog.h"
#include "netframework/Reactor.h"
#include "platform/Host.h"

#include <algorithm>

namespace Zarvo::NetFramework {

namespace {

constexpr unsigned kMaxProcessors = 16;
constexpr unsigned kMinRecvHandlers = 4;
constexpr unsigned kFileThreadsPerProcessor = 2;

class ThreadPool {
public:
    int start(unsigned threadNum, bool withFileThreads)
    {
        const std::lock_guard lock(m_mutex);
        if (m_started)
            return 0;
        if (threadNum == 0) {
            NET_ERROR("Invalid thread num 0");
            return -1;
        }
        if (!Reactor::instance().open()) {
            NET_ERROR("CreatePipe failed!");
            return -1;
        }
        const unsigned processors = Platform::processorCount();
        if (processors > kMaxProcessors)
            NET_ERROR("32bit-program maximum number of threads should be 16s. addr=%p", static_cast<void*>(this));

        const unsigned fileThreads =
            withFileThreads ? kFileThreadsPerProcessor * std::min(processors, kMaxProcessors) : 0;
        m_started = fill(Reactor::kNetLane, CNetThread::ThreadCount(threadNum, processors), "NetFramework") &&
                    fill(Reactor::kFileLane, fileThreads, "NetFramework::FileThread");
        return m_started ? 0 : -1;
    }

private:
    /// Threads cannot be stopped, so those of a start that failed half-way count towards the next.
    bool fill(Reactor::Lane lane, unsigned count, const char* name)
    {
        auto& threads = m_threads[lane];
        while (threads.size() < count) {
            auto thread =
                std::make_unique<Infra::CThreadLite>([lane](Infra::CThread*) { Reactor::instance().run(lane); }, name);
            if (!thread->CreateThread())
                return false;
            threads.push_back(std::move(thread));
        }
        return true;
    }

    std::mutex m_mutex;
    bool m_started = false;
    std::array<std::vector<std::unique_ptr<Infra::CThreadLite>>, Reactor::kLaneCount> m_threads;
};

} // namespace

int CNetThread::CreateThreadPool(unsigned threadNum, bool withFileThreads)
{
    return Infra::immortal<ThreadPool>().start(threadNum, withFileThreads);
}

unsigned CNetThread::ThreadCount(unsigned threadNum, unsigned processors)
{
    const unsigned step = std::clamp(processors, 1U, kMaxProcessors);
    return (threadNum + step - 1) / step * step + RecvHandlerCount(processors);
}

unsigned CNetThread::RecvHandlerCount(unsigned processors)
{
    return std::clamp(processors, kMinRecvHandlers, kMaxProcessors);
}

int StartThreadPool(int threadNum, bool withFileThreads)
{
    return CNetThread::CreateThreadPool(std::max(threadNum, 0), withFileThreads);
}

} // namespace Zarvo::NetFramework
