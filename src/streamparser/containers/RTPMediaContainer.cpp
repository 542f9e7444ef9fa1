#include "streamparser/containers/RTPMediaContainer.h"

#include <utility>

namespace Zarvo::StreamParser {

void CRTPMediaContainer::inputPacket(ByteView bytes)
{
    const auto packet = MediaBase::parseBareRtpPacket(bytes);
    if (!packet || packet->payload.empty())
        return discardFrame();

    m_timestamp = packet->timestamp;
    const uint16_t previous = std::exchange(m_sequence, packet->sequence);
    m_packetLost |= settings.discardOnLoss && previous != 0 && uint16_t(m_sequence - previous) != 1;
    if (!appendPayload(packet->payload))
        discardFrame();
}

bool CRTPMediaContainer::appendPayload(ByteView payload)
{
    m_buffer.append(payload);
    return true;
}

std::optional<RtpFrame> CRTPMediaContainer::takeFrame(FrameType type)
{
    RtpFrame frame{.info = {.frameType = type}, .data = m_buffer.take()};
    if (frame.data.empty())
        return std::nullopt;
    frame.info.ext96Values[1] = uint8_t(settings.channelId);
    if (type == FrameType::Video)
        frame.info.deinterlace = settings.deinterlace;
    return frame;
}

std::optional<RtpFrame> CRTPMediaContainer::takeNumberedFrame(FrameType type)
{
    auto frame = takeFrame(type);
    if (!frame)
        return std::nullopt;
    frame->info.sequence = int32_t(++m_frameCount);
    if (settings.discardOnLoss && std::exchange(m_packetLost, false))
        return std::nullopt;
    return frame;
}

uint32_t CRTPMediaContainer::elapsedTicks()
{
    if (m_firstTimestamp == 0)
        m_firstTimestamp = m_timestamp;
    return m_timestamp - m_firstTimestamp;
}

} // namespace Zarvo::StreamParser
