/*
 * Pieces gather in one buffer, which is moved out when the frame ends, while a mark keeps how far
 * the picture search has come. After an overflow, pieces still go in, but the next take gives an
 * empty frame.
 */
#include "streamparser/containers/AssemblyBuffer.h"

#include "mediabase/NalUnits.h"

#include <utility>

namespace Zarvo::StreamParser {

void AssemblyBuffer::append(ByteView piece)
{
    if (m_bytes.size() + piece.size() > kMaxSize) {
        // The rest is still gathered: the parser needs it to see where the frame ends.
        clear();
        m_overflowed = true;
    }
    // Moving a frame out leaves no capacity: after one of 40000 bytes, 60000 are reserved.
    if (m_bytes.capacity() == 0)
        m_bytes.reserve(m_lastFrameSize + m_lastFrameSize / 2);
    Zarvo::append(m_bytes, piece);
}

void AssemblyBuffer::clear()
{
    m_bytes.clear();
    m_searched = 0;
    m_holdsPicture = false;
    m_overflowed = false;
}

Bytes AssemblyBuffer::take()
{
    Bytes frame = m_overflowed ? Bytes() : std::exchange(m_bytes, {});
    m_lastFrameSize = frame.size();
    clear();
    return frame;
}

Bytes AssemblyBuffer::takeFirst(size_t size)
{
    if (size >= m_bytes.size())
        return take();
    Bytes rest(m_bytes.begin() + std::ptrdiff_t(size), m_bytes.end());
    m_bytes.resize(size);
    Bytes frame = take();
    m_bytes = std::move(rest);
    return frame;
}

bool AssemblyBuffer::holdsPicture(const CESParser& codec)
{
    // Steps back so that a start code cut by the last search's end is still found.
    const size_t overlap = std::min(m_searched, MediaBase::kShortStartCode.size());
    m_holdsPicture = m_holdsPicture || codec.hasPicture(bytes().subspan(m_searched - overlap));
    m_searched = m_bytes.size();
    return m_holdsPicture;
}

} // namespace Zarvo::StreamParser
