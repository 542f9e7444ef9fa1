/*
 * Decodes fixed-width fields and Exp-Golomb codes at a bit position that only moves forward. A
 * failure parks that position at the end of the data, so later reads of one bit or more fail as
 * well.
 */
#include "mediabase/BitReader.h"

namespace Zarvo::MediaBase {

namespace {

constexpr unsigned kMaxFieldBits = 32;

} // namespace

uint32_t BitReader::bits(unsigned count)
{
    if (count > kMaxFieldBits || count > remaining()) {
        fail();
        return 0;
    }
    const size_t end = m_position + count;
    uint64_t window = 0;
    // An unaligned 32-bit field can touch five bytes, which is why the window has 64 bits.
    for (size_t i = m_position / 8; i < (end + 7) / 8; ++i)
        window = window << 8 | m_data[i];
    m_position = end;

    const unsigned bitsBehindField = (8 - end % 8) % 8;
    return static_cast<uint32_t>(window >> bitsBehindField & ((uint64_t{1} << count) - 1));
}

void BitReader::skip(size_t count)
{
    if (count > remaining())
        fail();
    else
        m_position += count;
}

uint32_t BitReader::ue()
{
    unsigned zeros = 0;
    while (m_ok && !flag()) {
        if (++zeros == kMaxFieldBits)
            fail();
    }
    // For the bits 00101, `zeros` is 2 and the suffix is 1, which gives 3 + 1 = 4.
    const uint32_t suffix = bits(zeros);
    return m_ok ? (uint32_t{1} << zeros) - 1 + suffix : 0;
}

int32_t BitReader::se()
{
    // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
    const uint32_t code = ue();
    const auto half = static_cast<int32_t>(code / 2);
    return code % 2 ? half + 1 : -half;
}

void BitReader::fail()
{
    m_ok = false;
    m_position = 8 * m_data.size();
}

} // namespace Zarvo::MediaBase
