#pragma once

#include "infra/Thread.h"
#include "mediabase/Bytes.h"

#include <condition_variable>
#include <deque>
#include <functional>

namespace Zarvo::QMCommon {

/// Takes captured blocks off the microphone's thread, which must not wait for the network. Any thread may add blocks.
class CWorkThread : public Infra::CThread {
public:
    explicit CWorkThread(std::function<void(ByteView)> handler);
    /// Waits for the block that is being handled, and drops the rest.
    ~CWorkThread() override;

    void add(ByteView block);

private:
    void threadProc() override;

    const std::function<void(ByteView)> m_handler;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Bytes> m_blocks;
    bool m_ending = false;
};

} // namespace Zarvo::QMCommon
