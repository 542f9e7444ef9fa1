/*
 * Hands out negative ids, fresh ones in steps of 256 and rested ones again with the low byte
 * raised by one.
 */
#include "netframework/IdAllocator.h"

#include <cstddef>

namespace Zarvo::NetFramework {

namespace {

constexpr size_t kRestingIds = 1024;
constexpr size_t kMaxFreedIds = 204800;

} // namespace

int IdAllocator::alloc_id()
{
    if (m_freed.size() <= kRestingIds) {
        m_lastFresh -= kGenerations;
        return m_lastFresh;
    }
    constexpr int kGenerationMask = kGenerations - 1;
    const int id = m_freed.front();
    m_freed.pop_front();
    // Only the low byte changes, and it wraps: -25856 comes back as -25855, and -25601 as -25856.
    return (id & ~kGenerationMask) | ((id + 1) & kGenerationMask);
}

void IdAllocator::free_id(int id)
{
    if (id < kLimit && m_freed.size() < kMaxFreedIds)
        m_freed.push_back(id);
}

} // namespace Zarvo::NetFramework
