#pragma once

#include "mediabase/BitReader.h"

namespace Zarvo::MediaBase {

/// Appends bit fields, most significant bit first. One thread at a time.
class BitWriter {
public:
    /// A field of at most 32 bits.
    void bits(uint32_t value, unsigned count)
    {
        for (unsigned bit = count; bit-- > 0; ++m_position) {
            if (m_position % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<uint8_t>((value >> bit & 1) << (7 - m_position % 8));
        }
    }
    void flag(bool value) { bits(value ? 1 : 0, 1); }

    /// Takes `count` bits from `in` as they stand.
    void copy(BitReader& in, size_t count)
    {
        constexpr unsigned kLongestField = 32;
        for (; count > 0 && in.ok();) {
            const auto field = static_cast<unsigned>(std::min<size_t>(count, kLongestField));
            bits(in.bits(field), field);
            count -= field;
        }
    }

    void alignToByte() { m_position = 8 * m_bytes.size(); }
    size_t position() const { return m_position; }
    Bytes take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
    size_t m_position = 0;
};

} // namespace Zarvo::MediaBase
