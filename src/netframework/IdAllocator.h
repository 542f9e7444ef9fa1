#pragma once

#include <deque>

namespace Zarvo::NetFramework {

/// The ids of handlers and timers. They are negative, so none is ever taken for a socket. A freed id rests for a long
/// time and then comes back with another low byte, so a stale id finds nobody. Its owner guards it.
class IdAllocator {
public:
    int alloc_id();
    void free_id(int id);

private:
    static constexpr int kGenerations = 256;
    /// Every id lies below this, in any generation.
    static constexpr int kLimit = -100 * kGenerations;

    int m_lastFresh = kLimit;
    std::deque<int> m_freed;
};

} // namespace Zarvo::NetFramework
