#pragma once

#include <atomic>
#include <cstdint>

namespace Zarvo::StreamApp {

/// The session manager's waits, which a test may shorten from any thread. The sessions' keep-alive has the clock of
/// `CSessionAliveTimer`.
struct ServerClock {
    /// The tick of the session managers made from now on.
    static inline std::atomic<int64_t> cleanupTickUs = 1'000'000;
    /// How long a connection may be silent before its first request is whole.
    static inline std::atomic<int64_t> acceptTimeoutUs = 5'000'000;
    static inline std::atomic<int64_t> handOverTimeoutUs = 10'000'000;
};

} // namespace Zarvo::StreamApp
