#pragma once

#include <utility>

namespace Zarvo::Platform {

/// The one owner of an open descriptor, which it closes. One thread at a time.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }

    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }

    /// Hands the descriptor over without closing it.
    int release() { return std::exchange(m_fd, -1); }

    /// Closes the descriptor held and takes `fd` in its place.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

} // namespace Zarvo::Platform
