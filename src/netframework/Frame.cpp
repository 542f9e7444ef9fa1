/*
 * Collects a frame's packets with the list of pieces for writing them, and judges by level how
 * long the frame stays worth beginning.
 */
#include "netframework/Frame.h"

#include "netframework/Q7Daemon.h"

namespace Zarvo::NetFramework {

void CFrame::Put(MediaPacketPtr packet, size_t length)
{
    constexpr size_t kTraceEvery = 32;
    if (CQ7Daemon::traceMediaBuffer && !packets.empty() && packets.size() % kTraceEvery == 0) {
        CQ7Daemon::Print("%p Frame had put %d bytes data, %d packets!\n", static_cast<void*>(this),
                         static_cast<int>(size), static_cast<int>(packets.size()));
    }
    // An empty packet is kept but adds no piece. getData() must be read before the packet is moved
    // away.
    if (length > 0)
        pieces.push_back({const_cast<uint8_t*>(packet->getData()), length});
    packets.push_back(std::move(packet));
    size += length;
}

bool CFrame::isAgedOut(size_t laterFrames) const
{
    constexpr size_t kFramesPerLevel = 10;
    // At level 4 the limit is 10 * (10 + 1 - 4) = 70 later frames.
    return laterFrames >= kFramesPerLevel * (kLeastImportantLevel + 1 - level);
}

} // namespace Zarvo::NetFramework
