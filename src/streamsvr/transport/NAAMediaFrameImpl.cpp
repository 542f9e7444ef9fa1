#include "streamsvr/transport/NAAMediaFrameImpl.h"

#include "streamsvr/packetisation/FrameKind.h"

namespace Zarvo::StreamSvr {

CNAAMediaFrameImpl::CNAAMediaFrameImpl(const CMediaFrame& frame) : m_frame(frame), m_channel(frame.getChannel())
{
    if (frame.getMemoryType() != MemoryType::External)
        return;
    m_frame = CMediaFrame::copyOf(frame.bytes());
    m_frame.setLevel(frame.getLevel());
    m_frame.setExtraData(frame.getExtraData());
}

int CNAAMediaFrameImpl::advance(int count)
{
    m_offset = static_cast<int>(std::clamp<int64_t>(int64_t{m_offset} + count, 0, getLength()));
    return m_offset;
}

bool CNAAMediaFrameImpl::isSideData() const
{
    const int kind = m_frame.frame_type();
    const bool isRtcp = kind == FrameKind::kUnknown && m_channel % 2 == 1;
    return isRtcp || kind == FrameKind::kAudio || kind == FrameKind::kAssist || kind == FrameKind::kData;
}

std::array<ByteView, 2> CNAAMediaFrameImpl::unsent(size_t limit) const
{
    std::array parts{m_frame.getExtraData().view(), m_frame.bytes()};
    auto offset = static_cast<size_t>(m_offset);
    for (ByteView& part : parts) {
        const size_t skipped = std::min(offset, part.size());
        part = part.subspan(skipped, std::min(limit, part.size() - skipped));
        offset -= skipped;
        limit -= part.size();
    }
    return parts;
}

ByteView CNAAMediaFrameImpl::currentPart() const
{
    const auto [extra, body] = unsent();
    return extra.empty() ? body : extra;
}

} // namespace Zarvo::StreamSvr
