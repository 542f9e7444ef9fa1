// What the soak's parts share: the run's phase, its faults and counts, and seeded random sources.
#pragma once

#include "Watchdog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Zarvo::Soak {

using namespace std::chrono_literals;
using Random = std::mt19937_64;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
/// A sanitizer slows the kit and the peers down several times over.
inline constexpr int kSlowness = 4;
#else
inline constexpr int kSlowness = 1;
#endif

/// Every call into the kit returns within this.
inline constexpr std::chrono::seconds kCallBound{15 * kSlowness};
/// A play, a download or a talk that is neither paused nor over hears something at least this often: it outlasts the
/// longest stall of a peer and the kit's own time-outs.
inline constexpr std::chrono::seconds kSilenceBound{45 * kSlowness};
/// Within this of a peer's death, those who depended on it have been told.
inline constexpr std::chrono::seconds kToldBound{30 * kSlowness};

enum class Phase { Running, Quiet, Ending };

/// The run as a whole. Any thread may call it.
class Run {
public:
    Run(uint64_t seed, int participants);

    uint64_t seed() const { return m_seed; }
    /// A random source of its own for each user, from the seed.
    Random random(uint64_t stream) const { return Random(m_seed * 1000003 + stream); }

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    /// Sleeps, and gives false at once when the phase leaves Running.
    bool sleepWhileRunning(std::chrono::milliseconds time);
    /// For a participant that has seen Quiet: waits until the phase moves on, counted as parked meanwhile.
    void park(const std::string& who);
    /// Until every participant has parked. Gives those who have, when not all did in time.
    [[nodiscard]] std::optional<std::set<std::string>> waitUntilAllParked(std::chrono::seconds limit);

    /// Seconds since the start.
    double elapsed() const;
    void fault(const std::string& what);
    std::vector<std::string> faults() const;
    void count(const std::string& what, int by = 1);
    std::map<std::string, long> counts() const;

private:
    const uint64_t m_seed;
    const int m_participants;
    const Clock::time_point m_start = Clock::now();

    std::atomic<Phase> m_phase = Phase::Running;
    mutable std::mutex m_phaseMutex;
    std::condition_variable m_phaseChanged;
    std::set<std::string> m_parked;
    uint64_t m_generation = 0;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_faults;
    std::map<std::string, long> m_counts;
};

inline int between(Random& random, int low, int high)
{
    return std::uniform_int_distribution(low, high)(random);
}

inline bool chance(Random& random, double probability)
{
    return std::bernoulli_distribution(probability)(random);
}

} // namespace Zarvo::Soak
