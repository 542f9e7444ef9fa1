#include "streamparser/core/LogicData.h"

#include "mediabase/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

template <typename T>
std::optional<T> readWith(ByteView bytes, T (ByteReader::*read)())
{
    ByteReader in(bytes);
    const T value = (in.*read)();
    return in.ok() ? std::optional(value) : std::nullopt;
}

} // namespace

void CLogicData::input(ByteView data)
{
    if (!data.empty() && data.data() == m_storage.data() + m_end && data.size() <= m_storage.size() - m_end) {
        // What was put in the room just given, which dropped what the last parse did not keep.
        m_end += data.size();
        m_consumed = total();
        return;
    }
    dropConsumed();
    // Moving the kept bytes only when as many have been dropped keeps the total work linear in the stream.
    if (m_begin >= total())
        moveTo(0);
    append(data);
}

MutableByteView CLogicData::room(size_t size)
{
    // Room for a few inputs more, so that the kept bytes need not move at every one.
    constexpr size_t kInputsAhead = 4;
    dropConsumed();
    // The kept bytes move where the room behind them starts a cache line: the kernel reads a file into a buffer that
    // does not at a third of the speed. They move only when no more than were dropped or are to come, or when the
    // storage grows twice as large, which keeps the total work linear in the stream.
    const bool fits = size <= m_storage.size() - m_end;
    const bool mayMove = m_begin >= total() || total() <= size;
    if (fits && (roomIsAligned() || !mayMove))
        return MutableByteView(m_storage).subspan(m_end, size);

    if (!mayMove || kAlignment + total() + size > m_storage.size())
        m_storage.resize(std::max(kAlignment + total() + kInputsAhead * size, 2 * m_storage.size()));
    const auto end = reinterpret_cast<uintptr_t>(m_storage.data()) + total();
    moveTo((kAlignment - end % kAlignment) % kAlignment);
    return MutableByteView(m_storage).subspan(m_end, size);
}

bool CLogicData::roomIsAligned() const
{
    return (reinterpret_cast<uintptr_t>(m_storage.data()) + m_end) % kAlignment == 0;
}

void CLogicData::dropConsumed()
{
    m_begin += m_consumed;
    m_base += m_consumed;
    m_consumed = 0;
}

void CLogicData::moveTo(size_t start)
{
    const size_t size = total();
    if (start != m_begin)
        std::memmove(m_storage.data() + start, m_storage.data() + m_begin, size);
    m_begin = start;
    m_end = start + size;
}

void CLogicData::append(ByteView data)
{
    // Growing twice as far as needed, as a vector's capacity does: what grows is filled with zeros.
    if (data.size() > m_storage.size() - m_end)
        m_storage.resize(std::max(m_end + data.size(), 2 * m_storage.size()));
    if (!data.empty())
        std::memmove(m_storage.data() + m_end, data.data(), data.size());
    m_end += data.size();
    m_consumed = total();
}

Result CLogicData::keepFrom(size_t pos)
{
    if (pos > total())
        return kBadArgument;
    m_consumed = pos;
    return kOk;
}

void CLogicData::reset()
{
    const uint64_t end = m_base + total();
    *this = {};
    m_base = end;
}

std::optional<uint16_t> CLogicData::readU16BE(size_t pos) const
{
    return readWith(from(pos), &ByteReader::be16);
}

std::optional<uint16_t> CLogicData::readU16LE(size_t pos) const
{
    return readWith(from(pos), &ByteReader::le16);
}

std::optional<uint32_t> CLogicData::readU32BE(size_t pos) const
{
    return readWith(from(pos), &ByteReader::be32);
}

std::optional<uint32_t> CLogicData::readU32LE(size_t pos) const
{
    return readWith(from(pos), &ByteReader::le32);
}

void CLogicData::setFramePositions(size_t payloadPos, size_t framePos)
{
    m_framePositions = {.payload = m_base + payloadPos, .frame = m_base + framePos};
}

} // namespace Zarvo::StreamParser
