#include "streamsvr/media/data/LossCounter.h"
#include "streamsvr/protocol/InterleaveHeader.h"

#include "mediabase/ByteReader.h"
#include "streamsvr/packetisation/RtpPacket.h"

namespace Zarvo::StreamSvr {
namespace {

/// A packet further behind than this is no straggler: the sender has begun a new numbering (RFC 3550, A.1).
constexpr int kMaxMisorder = 100;

} // namespace

void LossCounter::count(ByteView packets)
{
    if (!beginsWithInterleaveHeader(packets)) {
        countPacket(packets);
        return;
    }
    while (const auto header = RtspInterleaveHeader::read(packets)) {
        const size_t size = std::min(packets.size(), RtspInterleaveHeader::kSize + header->length);
        countPacket(packets.subspan(RtspInterleaveHeader::kSize, size - RtspInterleaveHeader::kSize));
        packets = packets.subspan(size);
    }
}

TrackInfo LossCounter::takeReport()
{
    TrackInfo report = m_info;
    if (const uint64_t lost = report.lostSinceReport; lost > 0)
        report.fractionLost = static_cast<uint8_t>(lost * 256 / (lost + m_received));
    m_info.lostSinceReport = m_received = 0;
    return report;
}

void LossCounter::countPacket(ByteView packet)
{
    const auto rtp = parseRtpPacket(packet);
    if (!rtp)
        return;
    if (m_started && rtp->ssrc == m_info.ssrc) {
        const auto step = static_cast<int16_t>(rtp->sequence - m_info.sequence);
        // Nothing is put back in order, so a packet that comes late stays lost.
        if (step <= 0 && step > -kMaxMisorder)
            return;
        const auto lost = static_cast<uint32_t>(std::max(step - 1, 0));
        m_info.lostSinceReport += lost;
        m_info.lostInTotal += lost;
    }
    m_started = true;
    m_info.ssrc = rtp->ssrc;
    m_info.sequence = rtp->sequence;
    ++m_received;
}

} // namespace Zarvo::StreamSvr
