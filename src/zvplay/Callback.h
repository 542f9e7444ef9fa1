#pragma once

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace Zarvo::Play {

/// One of the application's functions, with its user value. Any thread may set or call it.
template <class Function>
class Callback {
public:
    /// When this returns, what was set before runs on no other thread.
    void set(Function function, void* user)
    {
        std::unique_lock lock(m_mutex);
        m_function = function;
        m_user = user;
        waitForEarlierCalls(lock);
    }

    /// Waits for the calls that are running on other threads.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        waitForEarlierCalls(lock);
    }

    template <class... Arguments>
    void operator()(Arguments... arguments)
    {
        std::unique_lock lock(m_mutex);
        const Function function = m_function;
        void* const user = m_user;
        if (!function)
            return;
        const auto call = m_running.insert(m_running.end(), {std::this_thread::get_id(), m_version});
        lock.unlock();
        function(arguments..., user);
        lock.lock();
        m_running.erase(call);
        m_returned.notify_all();
    }

private:
    struct Call {
        std::thread::id thread;
        unsigned version = 0;
    };

    void waitForEarlierCalls(std::unique_lock<std::mutex>& lock)
    {
        const unsigned version = ++m_version;
        m_returned.wait(lock, [&] {
            return std::ranges::none_of(m_running, [&](const Call& call) {
                return call.version < version && call.thread != std::this_thread::get_id();
            });
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_returned;
    Function m_function = nullptr;
    void* m_user = nullptr;
    unsigned m_version = 0;
    std::list<Call> m_running;
};

} // namespace Zarvo::Play
