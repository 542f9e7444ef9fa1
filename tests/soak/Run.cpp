/*
 * Holds what the soak's threads share: the phase of the run, who has parked, the faults and the
 * counts. The controlling thread sets the phase and waits for the participants, which sleep and
 * park here, so each change of phase wakes both sides through one condition variable. Faults and
 * counts have a mutex of their own.
 */
#include "Soak.h"

#include <cstdio>

namespace Zarvo::Soak {

Run::Run(uint64_t seed, int participants) : m_seed(seed), m_participants(participants) {}

void Run::setPhase(Phase phase)
{
    {
        const std::lock_guard lock(m_phaseMutex);
        m_phase = phase;
        m_parked.clear();
        ++m_generation;
    }
    m_phaseChanged.notify_all();
}

// True when the whole time passed in the Running phase. In another phase it returns false at once,
// so callers look at the phase again.
bool Run::sleepWhileRunning(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_phaseMutex);
    return !m_phaseChanged.wait_for(lock, time, [this] { return m_phase != Phase::Running; });
}

void Run::park(const std::string& who)
{
    std::unique_lock lock(m_phaseMutex);
    if (m_phase != Phase::Quiet)
        return;
    m_parked.insert(who);
    m_phaseChanged.notify_all();
    // Two changes may come before this thread wakes, and the second may be to Quiet again.
    const uint64_t generation = m_generation;
    m_phaseChanged.wait(lock, [&] { return m_generation != generation; });
}

// Nothing means that all came; otherwise the set names those who did, for the caller to find the
// rest.
std::optional<std::set<std::string>> Run::waitUntilAllParked(std::chrono::seconds limit)
{
    std::unique_lock lock(m_phaseMutex);
    if (m_phaseChanged.wait_for(lock, limit, [this] { return std::ssize(m_parked) == m_participants; }))
        return std::nullopt;
    return m_parked;
}

double Run::elapsed() const
{
    return std::chrono::duration<double>(Clock::now() - m_start).count();
}

void Run::fault(const std::string& what)
{
    std::fprintf(stderr, "soak: FAULT at %.1f s: %s\n", elapsed(), what.c_str());
    const std::lock_guard lock(m_mutex);
    m_faults.push_back(what);
}

std::vector<std::string> Run::faults() const
{
    const std::lock_guard lock(m_mutex);
    return m_faults;
}

void Run::count(const std::string& what, int by)
{
    const std::lock_guard lock(m_mutex);
    m_counts[what] += by;
}

std::map<std::string, long> Run::counts() const
{
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

} // namespace Zarvo::Soak
