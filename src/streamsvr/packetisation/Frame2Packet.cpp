#include "streamsvr/packetisation/Frame2Packet.h"

namespace Zarvo::StreamSvr {

size_t CBufferedFrame2Packet::write(MutableByteView out)
{
    const ByteView piece = contents().subspan(readOffset(), nextSize());
    std::ranges::copy(piece, out.begin());
    return piece.size();
}

bool CBufferedFrame2Packet::advance()
{
    if (m_next == m_pieceEnds.size())
        return false;
    ++m_next;
    return true;
}

void CBufferedFrame2Packet::clear()
{
    m_buffer.clear();
    m_pieceEnds.clear();
    m_next = 0;
}

} // namespace Zarvo::StreamSvr
