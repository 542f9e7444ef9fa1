/*
 * Finds 00 00 01 in byte streams and cuts them into units, which are views of the caller's buffer
 * and must not outlive it. NalReader and nextStartCode both rest on findStartCode, whose result of
 * data.size() means that no code is left. Only removeEmulationPrevention copies bytes.
 */
#include "mediabase/NalUnits.h"

#include <cstring>

namespace Zarvo::MediaBase {

size_t findStartCode(ByteView data, size_t from)
{
    // Coded video has a 01 about every 256 bytes, so memchr skips most of it a vector at a time.
    for (size_t last = std::min(from, data.size()) + 2; last < data.size(); last += kShortStartCode.size()) {
        const void* one = std::memchr(&data[last], 1, data.size() - last);
        if (!one)
            break;
        // As this byte is a 01, the next start code's 01 stands 3 bytes on at the earliest, hence
        // the loop's step.
        last = static_cast<const uint8_t*>(one) - data.data();
        if (data[last - 1] == 0 && data[last - 2] == 0)
            return last - 2;
    }
    return data.size();
}

ByteView withoutTrailingZeros(ByteView annexB)
{
    size_t size = annexB.size();
    while (size > 0 && annexB[size - 1] == 0)
        --size;
    return annexB.first(size);
}

std::optional<ByteView> NalReader::next()
{
    while (m_startCode < m_data.size()) {
        const size_t begin = m_startCode + kShortStartCode.size();
        m_startCode = findStartCode(m_data, begin);

        size_t end = m_startCode;
        // Zeros are cut only where another start code follows, as the first of 00 00 00 01; at the
        // end of the buffer they stay.
        while (m_startCode < m_data.size() && end > begin && m_data[end - 1] == 0)
            --end;
        if (end > begin)
            return m_data.subspan(begin, end - begin);
    }
    return std::nullopt;
}

std::optional<StartCode> nextStartCode(ByteView data, size_t from)
{
    const size_t position = findStartCode(data, from);
    const size_t codeAt = position + kShortStartCode.size();
    if (codeAt >= data.size())
        return std::nullopt;
    return StartCode{position, data[codeAt], data.subspan(codeAt + 1)};
}

Bytes removeEmulationPrevention(ByteView nal)
{
    constexpr uint8_t kEmulationPreventionByte = 3;

    Bytes raw;
    raw.reserve(nal.size());
    size_t zeros = 0;
    for (const uint8_t byte : nal) {
        if (zeros < 2 || byte != kEmulationPreventionByte)
            raw.push_back(byte);
        // A dropped 03 resets the count too: 00 00 03 00 00 03 01 becomes 00 00 00 00 01.
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return raw;
}

} // namespace Zarvo::MediaBase
