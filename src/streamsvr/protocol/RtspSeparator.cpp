#include "streamsvr/protocol/RtspSeparator.h"

#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

CRtspSeparator::CRtspSeparator()
{
    STREAMSVR_LOG(Debug, "CRtspSeparator create, this:%p\n", static_cast<void*>(this));
}

int CRtspSeparator::input(size_t length)
{
    return separate(length, SeparatorStatus::kBlockSize, [this] { return step(); });
}

MutableByteView CRtspSeparator::getBuffer()
{
    if (status().blockIsViewed && status().marks().holdReason == kHoldAndCopy)
        m_zeroCopy = false;
    return IStreamSeparator::getBuffer();
}

IStreamSeparator::Step CRtspSeparator::step()
{
    const bool binary = status().held().front() == kInterleaveMarker;
    if (!binary && (m_sync == Sync::LostInLine || !mayBeRtspMessage()))
        return skipGarbage();
    m_sync = Sync::InStep;
    return binary ? takePacket() : takeRtspMessage(SeparatorStatus::kBlockSize);
}

IStreamSeparator::Step CRtspSeparator::takePacket()
{
    const auto header = RtspInterleaveHeader::read(status().held());
    if (!header)
        return Step::NeedMore;
    if (header->length == 0) {
        STREAMSVR_LOG(Error, "rtp over rtsp stream error, len:%d \n", header->length);
        return Step::Failed;
    }
    const size_t length = RtspInterleaveHeader::kSize + header->length;
    const bool viewable = m_zeroCopy && length <= SeparatorStatus::kBlockSize;
    return viewable ? takeView(header->channel, length) : beginPacket(header->channel, length);
}

IStreamSeparator::Step CRtspSeparator::takeView(int channel, size_t length)
{
    SeparatorStatus& state = status();
    if (state.held().size() < length)
        return Step::NeedMore;
    CMediaFrame view = CMediaFrame::viewOf(state.block, state.held().first(length));
    state.blockIsViewed = true;
    state.consume(length);
    SeparatorStatus::BlockMarks& marks = state.marks();
    view.setRtpInfo({&marks.frameEndPosition, &marks.holdReason, static_cast<int>(state.parsePosition)});
    state.packets.push_back({std::move(view), channel, length});
    return Step::Advanced;
}

IStreamSeparator::Step CRtspSeparator::skipGarbage()
{
    if (m_sync == Sync::InStep)
        STREAMSVR_LOG(Error, "rtp over rtsp stream error, buf:%s \n", heldExcerpt().c_str());
    const std::string_view held = asText(status().held());
    const size_t stop = std::min(held.find_first_of("$\n"), held.size());
    const bool lineEnds = stop < held.size() && held[stop] == '\n';
    status().consume(lineEnds ? stop + 1 : stop);
    m_sync = lineEnds ? Sync::LostAtLineStart : Sync::LostInLine;
    return Step::Advanced;
}

} // namespace Zarvo::StreamSvr
