#include "streamsvr/protocol/ZVSeparator.h"

#include "mediabase/Zvav.h"
#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

namespace {

/// Small, so that little of a payload arrives along with its header and has to be copied.
constexpr size_t kHeldLimit = 4096;

} // namespace

CZVSeparator::CZVSeparator()
{
    STREAMSVR_LOG(Debug, "CZVSeparator create \n");
}

MutableByteView CZVSeparator::getBuffer()
{
    if (const PacketSlot& current = status().current; current.frame.valid())
        return MutableByteView(current.frame.getBuffer(), current.length).subspan(current.frame.size());

    const size_t held = status().held().size();
    if (held < kHeldLimit) {
        const MutableByteView room = IStreamSeparator::getBuffer();
        return room.first(std::min(room.size(), kHeldLimit - held));
    }
    if (held == kHeldLimit)
        STREAMSVR_LOG(Info, "StreamSeparator have not enouth buffer to recv! \n");
    else
        STREAMSVR_LOG(Error, "m_recv_len:%zu is larger than %zu\n", held, kHeldLimit);
    return {};
}

int CZVSeparator::input(size_t length)
{
    // What was received in place is the packet's already, and is never held.
    if (PacketSlot& current = status().current;
        current.frame.valid() && length <= current.length - current.frame.size())
        current.frame.setSize(current.frame.size() + std::exchange(length, 0));
    return separate(length, kHeldLimit, [this] { return step(); });
}

IStreamSeparator::Step CZVSeparator::step()
{
    const ByteView held = status().held();
    if (held.front() != kInterleaveMarker) {
        if (mayBeRtspMessage())
            return takeRtspMessage(kHeldLimit);
        STREAMSVR_LOG(Error, "stream error, buf:%s \n\n", heldExcerpt().c_str());
        return Step::Failed;
    }

    const auto header = ZVInterleaveHeader::read(held);
    if (!header)
        return Step::NeedMore;
    if (header->length == 0 || header->length > MediaBase::kZVAVFrameSizeLimit) {
        STREAMSVR_LOG(Error, "stream error, len:%u \n", header->length);
        return Step::Failed;
    }
    const Step begun = beginPacket(header->channel, header->length);
    if (begun == Step::Advanced)
        status().consume(ZVInterleaveHeader::kSize);
    return begun;
}

} // namespace Zarvo::StreamSvr
