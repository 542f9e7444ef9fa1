#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace Zarvo::Soak {

using Clock = std::chrono::steady_clock;

/// Ends the process when a call into the kit, or a step of the soak, does not return in time. Any thread may use it.
class Watchdog {
public:
    /// `context` ends the message, such as "seed 7".
    Watchdog(std::chrono::seconds bound, std::string context);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    /// One call, watched for its scope.
    class Call {
    public:
        Call(Watchdog& watchdog, std::string what);
        /// With a bound of its own, for the soak's longer steps.
        Call(Watchdog& watchdog, std::string what, std::chrono::seconds bound);
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call();

    private:
        Watchdog& m_watchdog;
        uint64_t m_id;
    };

    std::chrono::seconds bound() const { return m_bound; }

private:
    struct Entry {
        std::string what;
        Clock::time_point deadline;
    };

    uint64_t enter(std::string what, std::chrono::seconds bound);
    void leave(uint64_t id);
    void watch();
    [[noreturn]] void bite(const Entry& entry) const;

    const std::chrono::seconds m_bound;
    const std::string m_context;

    std::mutex m_mutex;
    std::condition_variable m_stopping;
    std::map<uint64_t, Entry> m_calls;
    uint64_t m_nextId = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace Zarvo::Soak
