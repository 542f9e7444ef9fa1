#pragma once

#include "netframework/NetHandler.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Zarvo::StreamApp {

/// Runs tasks on reactor threads, one at a time and in order. Any thread may post; that never waits for a task.
class TaskQueue final : private NetFramework::CNetHandler {
public:
    /// Drops the tasks that have not begun. A task may do this.
    struct Closer {
        void operator()(TaskQueue* queue) const { queue->Close(); }
    };
    using Ptr = std::unique_ptr<TaskQueue, Closer>;

    static Ptr create() { return Ptr(new TaskQueue); }

    void post(std::function<void()> task)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        Notify(GetID(), 0);
    }

    /// Posts `task` once `delayUs` have passed. Nothing happens when the queue is closed first.
    void postAfter(int64_t delayUs, std::function<void()> task)
    {
        const std::lock_guard lock(m_mutex);
        if (const int timer = CreateTimer(delayUs); timer != -1)
            m_timed.emplace(timer, std::move(task));
    }

private:
    TaskQueue() = default;

    int64_t handle_timeout(int timerId) override
    {
        std::unique_lock lock(m_mutex);
        auto timed = m_timed.extract(timerId);
        lock.unlock();
        if (!timed.empty())
            post(std::move(timed.mapped()));
        return -1;
    }

    int handle_message(int /*fromId*/, int /*message*/, int /*attach*/) override
    {
        std::unique_lock lock(m_mutex);
        if (m_tasks.empty())
            return 0;
        const auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        return 0;
    }

    int handle_close(CNetHandler* /*self*/) override
    {
        delete this;
        return -1;
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::map<int, std::function<void()>> m_timed;
};

} // namespace Zarvo::StreamApp
