/*
 * Keeps one block from the caller's callbacks and replaces it only when a request outgrows it.
 */
#include "streampackage/CallerBlock.h"

namespace Zarvo::StreamPackage {

MutableByteView CCallerBlock::reserve(size_t size)
{
    if (size > m_area.size()) {
        void* block = size <= UINT32_MAX ? m_callbacks.alloc(static_cast<uint32_t>(size)) : nullptr;
        if (!block)
            return {};
        // Only now, so that a failed allocation leaves the old block in place.
        release();
        m_area = {static_cast<uint8_t*>(block), size};
    }
    return m_area.first(size);
}

void CCallerBlock::release()
{
    if (!m_area.empty())
        m_callbacks.free(m_area.data(), static_cast<uint32_t>(m_area.size()));
}

} // namespace Zarvo::StreamPackage
