#pragma once

#include "mediabase/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Zarvo::Memory {

/// A growable run of bytes that reports lack of memory instead of throwing. For one thread at a time.
class CBuffer {
public:
    /// Appends, and answers the count appended: all, or 0 when memory runs out.
    size_t putbuffer(ByteView bytes);
    /// Keeps the bytes held. Fails, changing nothing, when memory runs out.
    bool resize(size_t size);
    /// Frees the memory too.
    void clear() { m_bytes = Bytes(); }

    /// Null while the buffer is empty.
    uint8_t* data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    ByteView view() const { return m_bytes; }

private:
    Bytes m_bytes;
};

/// A fixed run of bytes that begins on a page, for reading files in large pieces. The kernel copies file pages into it
/// several times faster than into a block at the 16-byte offset where the heap places large allocations.
class CPageAlignedBytes {
public:
    /// Throws `std::bad_alloc` when memory runs out, as a vector would.
    explicit CPageAlignedBytes(size_t size);

    MutableByteView view() { return {m_bytes.get(), m_size}; }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };

    std::unique_ptr<uint8_t, Free> m_bytes;
    size_t m_size;
};

} // namespace Zarvo::Memory
