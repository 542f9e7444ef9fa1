#include "streamparser/core/LogicData.h"

#include "mediabase/ByteReader.h"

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
    m_begin += m_consumed;
    m_base += m_consumed;
    m_consumed = 0;

    // Moving the kept bytes only when as many have been dropped keeps the total work linear in the stream.
    if (m_begin >= total()) {
        m_storage.erase(m_storage.begin(), m_storage.begin() + ptrdiff_t(m_begin));
        m_begin = 0;
    }
    append(data);
}

void CLogicData::append(ByteView data)
{
    m_storage.insert(m_storage.end(), data.begin(), data.end());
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
