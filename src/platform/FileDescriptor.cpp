#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace Zarvo::Platform {

void FileDescriptor::reset(int fd)
{
    // Linux frees the number even when close() is interrupted, so it is never tried twice.
    if (const int old = std::exchange(m_fd, fd); old >= 0)
        ::close(old);
}

} // namespace Zarvo::Platform
