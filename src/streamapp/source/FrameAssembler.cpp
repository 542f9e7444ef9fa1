/*
 * Collects the pieces of a frame in one buffer, allocated at the first piece and handed over at
 * the last. In between, the buffer is the only state.
 */
#include "streamapp/source/FrameAssembler.h"

#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using StreamSvr::CMediaFrame;

Assembly CFrameAssembler::add(const Stream::CMediaFrame& piece, CMediaFrame& whole)
{
    const Stream::CMediaFrame::Header& header = *piece.header();
    if (header.firstPiece && header.lastPiece) {
        whole = CMediaFrame(piece);
        return Assembly::Complete;
    }
    if (header.firstPiece) {
        // A new first piece drops an unfinished frame. If no buffer can be had, the following
        // pieces fail too, until the next first one.
        m_assembly = header.capacity > 0 ? Stream::CMediaFrame(header.capacity) : Stream::CMediaFrame();
        if (!m_assembly.valid()) {
            STREAM_LOG(Error, "Create packet failed!\n");
            return Assembly::Failed;
        }
        m_assembly.setUsedSize(0);
        *m_assembly.header() = header;
        // The header is copied from the first piece, but the joined frame is whole.
        m_assembly.header()->lastPiece = true;
    } else if (!m_assembly.valid()) {
        STREAM_LOG(Error, "invalid packet failed!\n");
        return Assembly::Failed;
    }
    m_assembly.append(piece.view());
    if (!header.lastPiece)
        return Assembly::Incomplete;
    // Senders will be reading the packet, so no stray piece may reach it any more.
    whole = CMediaFrame(std::exchange(m_assembly, {}));
    return Assembly::Complete;
}

} // namespace Zarvo::StreamApp
