#include "playercomponent/talker/WorkThread.h"

namespace Zarvo::QMCommon {

CWorkThread::CWorkThread(std::function<void(ByteView)> handler)
    : CThread("AudioTalk work Thread"), m_handler(std::move(handler))
{
    CreateThread();
}

CWorkThread::~CWorkThread()
{
    std::unique_lock lock(m_mutex);
    m_ending = true;
    lock.unlock();
    m_changed.notify_one();
    stopAndWait();
}

void CWorkThread::add(ByteView block)
{
    const std::lock_guard lock(m_mutex);
    m_blocks.push_back(copyOf(block));
    m_changed.notify_one();
}

void CWorkThread::threadProc()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ending || !m_blocks.empty(); });
        if (m_ending)
            return;
        const Bytes block = std::move(m_blocks.front());
        m_blocks.pop_front();
        lock.unlock();
        m_handler(block);
    }
}

} // namespace Zarvo::QMCommon
