#pragma once

#include "mediabase/Bytes.h"

namespace Zarvo::MediaBase {

/// Reads numbers and runs of bytes from a buffer that it does not own. One thread at a time.
///
/// A read past the end fails the reader for good: from then on numbers are 0, runs are empty and nothing remains.
/// So a parser reads all its fields and asks ok() once.
class ByteReader {
public:
    explicit ByteReader(ByteView data) : m_data(data) {}

    bool ok() const { return m_ok; }
    size_t position() const { return m_position; }
    size_t remaining() const { return m_data.size() - m_position; }
    bool atEnd() const { return remaining() == 0; }

    /// The unread bytes, which stay unread.
    ByteView rest() const { return m_data.subspan(m_position); }

    uint8_t u8() { return bigEndian<uint8_t>(); }
    uint16_t be16() { return bigEndian<uint16_t>(); }
    uint32_t be24() { return bigEndian<uint32_t, 3>(); }
    uint32_t be32() { return bigEndian<uint32_t>(); }
    uint64_t be64() { return bigEndian<uint64_t>(); }
    uint16_t le16() { return littleEndian<uint16_t>(); }
    uint32_t le24() { return littleEndian<uint32_t, 3>(); }
    uint32_t le32() { return littleEndian<uint32_t>(); }
    uint64_t le64() { return littleEndian<uint64_t>(); }

    ByteView bytes(size_t count) { return advance(count) ? m_data.subspan(m_position - count, count) : ByteView(); }
    std::string_view text(size_t count) { return asText(bytes(count)); }
    void skip(size_t count) { advance(count); }

    /// A reader confined to the next `count` bytes, which this one steps over. If they are missing, both fail.
    ByteReader sub(size_t count)
    {
        ByteReader part(bytes(count));
        part.m_ok = m_ok;
        return part;
    }

    /// For a field that was read whole but makes no sense.
    void fail()
    {
        m_ok = false;
        m_position = m_data.size();
    }

private:
    bool advance(size_t count)
    {
        if (count > remaining()) {
            fail();
            return false;
        }
        m_position += count;
        return true;
    }

    template <typename Number, size_t Size = sizeof(Number)>
    Number bigEndian()
    {
        uint64_t value = 0;
        for (const uint8_t byte : bytes(Size))
            value = value << 8 | byte;
        return static_cast<Number>(value);
    }

    template <typename Number, size_t Size = sizeof(Number)>
    Number littleEndian()
    {
        uint64_t value = 0;
        const ByteView field = bytes(Size);
        for (size_t i = 0; i < field.size(); ++i)
            value |= uint64_t{field[i]} << 8 * i;
        return static_cast<Number>(value);
    }

    ByteView m_data;
    size_t m_position = 0;
    bool m_ok = true;
};

} // namespace Zarvo::MediaBase
