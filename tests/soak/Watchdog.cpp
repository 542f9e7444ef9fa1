/*
 * Keeps a table of the calls in progress, each with a deadline, and a thread that ends the whole
 * process once one is overdue. A Call enters itself when constructed and leaves when destroyed,
 * while the thread looks through the table about twice a second under the same mutex.
 */
#include "Watchdog.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace Zarvo::Soak {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(500);
constexpr int kHangExitCode = 3;

} // namespace

// The thread starts last because m_thread is declared after the members that watch() uses.
Watchdog::Watchdog(std::chrono::seconds bound, std::string context)
    : m_bound(bound), m_context(std::move(context)), m_thread([this] { watch(); })
{
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopping.notify_all();
    m_thread.join();
}

Watchdog::Call::Call(Watchdog& watchdog, std::string what) : Call(watchdog, std::move(what), watchdog.m_bound) {}

Watchdog::Call::Call(Watchdog& watchdog, std::string what, std::chrono::seconds bound)
    : m_watchdog(watchdog), m_id(watchdog.enter(std::move(what), bound))
{
}

Watchdog::Call::~Call()
{
    m_watchdog.leave(m_id);
}

uint64_t Watchdog::enter(std::string what, std::chrono::seconds bound)
{
    const std::lock_guard lock(m_mutex);
    m_calls.emplace(m_nextId, Entry{std::move(what), Clock::now() + bound});
    return m_nextId++;
}

void Watchdog::leave(uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    m_calls.erase(id);
}

void Watchdog::watch()
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before the wait, so a stop set before the thread gets here is not
    // missed. An overdue call may be noticed half a second late.
    while (!m_stopping.wait_for(lock, kLookEvery, [this] { return m_stop; })) {
        const auto now = Clock::now();
        for (const auto& [id, entry] : m_calls) {
            if (entry.deadline < now)
                bite(entry);
        }
    }
}

void Watchdog::bite(const Entry& entry) const
{
    std::fprintf(stderr, "soak: HANG: %s has not returned in time (%s)\n", entry.what.c_str(), m_context.c_str());
    // For a closer look by hand: the stacks of every thread, before the process goes.
    if (const char* file = std::getenv("ZV_SOAK_STACKS")) {
        const std::string command =
            "gdb -p " + std::to_string(getpid()) + " -batch -ex 'thread apply all bt' >" + file + " 2>&1";
        if (std::system(command.c_str()) == 0)
            std::fprintf(stderr, "soak: the stacks are in %s\n", file);
    }
    std::fflush(stderr);
    // Runs no destructors or exit handlers, which could block on the call that hangs.
    _exit(kHangExitCode);
}

} // namespace Zarvo::Soak
