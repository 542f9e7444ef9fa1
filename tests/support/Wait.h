#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

/// Waiting for what other threads and processes do.
namespace Zarvo::Test {

/// Long enough for a loaded machine under a sanitizer. Only a failing test waits this long.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

/// How long a program may take to give a hostile peer up: `time`, or longer under a sanitizer, which slows its start
/// and every step after it.
constexpr std::chrono::milliseconds mostTimeToGiveUp(std::chrono::milliseconds time)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return time + std::chrono::seconds(15);
#else
    return time;
#endif
}

/// A value that callbacks change on their threads while the test waits for it on its own.
template <typename Value>
class Watched {
public:
    template <typename Change>
    void update(Change change)
    {
        const std::lock_guard lock(m_mutex);
        change(m_value);
        m_changed.notify_all();
    }

    void set(Value value)
    {
        update([&](Value& held) { held = std::move(value); });
    }

    Value get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }

    template <typename Condition>
    [[nodiscard]] bool waitUntil(Condition condition, std::chrono::milliseconds limit = kPatience) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return condition(m_value); });
    }

    [[nodiscard]] bool waitFor(const Value& expected, std::chrono::milliseconds limit = kPatience) const
    {
        return waitUntil([&](const Value& held) { return held == expected; }, limit);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Value m_value{};
};

/// Polls, for a condition that announces itself to nobody.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition, std::chrono::milliseconds limit = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace Zarvo::Test
