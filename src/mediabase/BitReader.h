#pragma once

#include "mediabase/Bytes.h"

namespace Zarvo::MediaBase {

/// Reads bit fields, most significant bit first, from a buffer that it does not own. One thread at a time.
///
/// Like ByteReader it fails once and stays failed, giving zeros from then on.
class BitReader {
public:
    explicit BitReader(ByteView data) : m_data(data) {}

    bool ok() const { return m_ok; }

    /// Both in bits.
    size_t position() const { return m_position; }
    size_t remaining() const { return 8 * m_data.size() - m_position; }

    /// A field of at most 32 bits.
    uint32_t bits(unsigned count);
    bool flag() { return bits(1) != 0; }
    void skip(size_t count);

    /// The Exp-Golomb codes ue(v) and se(v) of H.264 and H.265. One that does not fit 32 bits fails the reader.
    uint32_t ue();
    int32_t se();

    /// For a field that was read whole but makes no sense.
    void fail();

private:
    ByteView m_data;
    size_t m_position = 0;
    bool m_ok = true;
};

} // namespace Zarvo::MediaBase
