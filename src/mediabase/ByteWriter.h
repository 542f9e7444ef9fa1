#pragma once

#include "mediabase/Bytes.h"

namespace Zarvo::MediaBase {

/// Writes numbers and runs of bytes, either at the end of a vector or into a buffer of fixed size. It owns neither.
/// One thread at a time.
///
/// A write that does not fit a fixed buffer fails the writer for good and changes nothing, so one ok() serves.
class ByteWriter {
public:
    /// Appends to `out`.
    explicit ByteWriter(Bytes& out) : m_growing(&out) {}

    /// Fills `out` from its start.
    explicit ByteWriter(MutableByteView out) : m_fixed(out) {}

    bool ok() const { return m_ok; }

    /// Where the next byte goes, counted from the start of the vector or buffer.
    size_t position() const { return m_growing ? m_growing->size() : m_used; }

    void u8(uint8_t value) { bigEndian(value, 1); }
    void be16(uint16_t value) { bigEndian(value, 2); }
    void be24(uint32_t value) { bigEndian(value, 3); }
    void be32(uint32_t value) { bigEndian(value, 4); }
    void be64(uint64_t value) { bigEndian(value, 8); }
    void le16(uint16_t value) { littleEndian(value, 2); }
    void le24(uint32_t value) { littleEndian(value, 3); }
    void le32(uint32_t value) { littleEndian(value, 4); }
    void le64(uint64_t value) { littleEndian(value, 8); }

    void bytes(ByteView data)
    {
        if (m_growing)
            append(*m_growing, data);
        else if (const MutableByteView room = claim(data.size()); !room.empty())
            std::copy(data.begin(), data.end(), room.begin());
    }

    void text(std::string_view data) { bytes(asBytes(data)); }

    void fill(size_t count, uint8_t value = 0)
    {
        const MutableByteView room = claim(count);
        std::fill(room.begin(), room.end(), value);
    }

    /// A writer over the bytes already written from `offset` on, for a length that is known only afterwards:
    /// `out.at(start).be32(size)`. It is good until this writer's next write.
    ByteWriter at(size_t offset)
    {
        const MutableByteView written = m_growing ? MutableByteView(*m_growing) : m_fixed.first(m_used);
        return ByteWriter(written.subspan(std::min(offset, written.size())));
    }

private:
    MutableByteView claim(size_t count)
    {
        if (m_growing) {
            m_growing->resize(m_growing->size() + count);
            return MutableByteView(*m_growing).last(count);
        }
        m_ok = m_ok && count <= m_fixed.size() - m_used;
        if (!m_ok)
            return {};
        m_used += count;
        return m_fixed.subspan(m_used - count, count);
    }

    void bigEndian(uint64_t value, size_t size)
    {
        for (uint8_t& byte : claim(size))
            byte = static_cast<uint8_t>(value >> 8 * --size);
    }

    void littleEndian(uint64_t value, size_t size)
    {
        for (uint8_t& byte : claim(size)) {
            byte = static_cast<uint8_t>(value);
            value >>= 8;
        }
    }

    Bytes* m_growing = nullptr;
    MutableByteView m_fixed;
    size_t m_used = 0;
    bool m_ok = true;
};

} // namespace Zarvo::MediaBase
