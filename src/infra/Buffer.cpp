#include "infra/Buffer.h"

#include "infra/Print.h"

#include <exception>
#include <new>

namespace Zarvo::Memory {

size_t CBuffer::putbuffer(ByteView bytes)
{
    try {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return bytes.size();
    } catch (const std::exception&) {
        Infra::printInfo(m_bytes.capacity() == 0 ? " CBuffer putbuffer Malloc fail:\n"
                                                 : "CBuffer putbuffer ReMalloc fail:\n");
        return 0;
    }
}

bool CBuffer::resize(size_t size)
{
    try {
        m_bytes.resize(size);
        return true;
    } catch (const std::exception&) {
        Infra::printInfo(m_bytes.capacity() == 0 ? " CBuffer resize Malloc fail:\n"
                                                 : " CBuffer resize ReMalloc fail:\n");
        return false;
    }
}

CPageAlignedBytes::CPageAlignedBytes(size_t size) : m_size(size)
{
    constexpr size_t kPage = 4096;
    // The size that `aligned_alloc` is given must be a whole count of pages.
    m_bytes.reset(static_cast<uint8_t*>(std::aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage)));
    if (!m_bytes && size > 0)
        throw std::bad_alloc();
}

} // namespace Zarvo::Memory
