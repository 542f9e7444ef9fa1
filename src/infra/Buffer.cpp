#include "infra/Buffer.h"

#include "infra/Print.h"

#include <exception>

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

} // namespace Zarvo::Memory
