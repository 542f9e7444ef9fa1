#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Zarvo::StreamSvr {

/// Lets callbacks in until it is closed, and can then wait for those inside. Any thread may call it.
class CallGate {
public:
    /// Stands in the gate for its lifetime. False when the gate was closed.
    class Pass {
    public:
        explicit Pass(CallGate& gate) : m_gate(gate)
        {
            const std::lock_guard lock(m_gate.m_mutex);
            m_admitted = m_gate.m_open;
            if (m_admitted)
                m_gate.m_inside.push_back(std::this_thread::get_id());
        }

        ~Pass()
        {
            if (!m_admitted)
                return;
            const std::lock_guard lock(m_gate.m_mutex);
            m_gate.m_inside.erase(m_gate.findThisThread());
            m_gate.m_left.notify_all();
        }

        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const { return m_admitted; }

    private:
        CallGate& m_gate;
        bool m_admitted;
    };

    void setOpen(bool open)
    {
        const std::lock_guard lock(m_mutex);
        m_open = open;
    }

    bool isThisThreadInside()
    {
        const std::lock_guard lock(m_mutex);
        return findThisThread() != m_inside.end();
    }

    /// Does not wait when the caller is itself inside: two of those would wait for each other.
    void waitUntilEmpty()
    {
        std::unique_lock lock(m_mutex);
        if (findThisThread() == m_inside.end())
            m_left.wait(lock, [this] { return m_inside.empty(); });
    }

private:
    std::vector<std::thread::id>::iterator findThisThread()
    {
        return std::ranges::find(m_inside, std::this_thread::get_id());
    }

    std::mutex m_mutex;
    std::condition_variable m_left;
    bool m_open = true;
    std::vector<std::thread::id> m_inside;
};

} // namespace Zarvo::StreamSvr
