/*
 * Judges each packet by its step from the last accepted number and adds up the losses. `classify`
 * changes nothing, so a packet can be judged twice; `accept` then commits it. Numbers of other
 * payload types are fed in through `noteForeign`, and the first packet after them decides whether
 * the two share one sequence.
 */
#include "streamsvr/packetisation/RtpSequence.h"

#include <climits>
#include <utility>

namespace Zarvo::StreamSvr {

namespace {

int saturated(uint64_t count)
{
    return static_cast<int>(std::min<uint64_t>(count, INT_MAX));
}

} // namespace

CRtpSequence::Arrival CRtpSequence::classify(const RtpPacket& packet) const
{
    if (packet.ssrc != m_ssrc)
        return Arrival::NewSource;
    const int step = stepTo(packet.sequence);
    if (step == 1 || revealsSharing(packet.sequence))
        return m_gapBeforeForeign ? Arrival::AfterGap : Arrival::InOrder;
    if (step == 0)
        return Arrival::Stale;
    // A step back of 128 or more is beyond what `m_recent` remembers and is taken as renumbering.
    if (step > 0 || std::cmp_greater_equal(-step, m_recent.size()))
        return Arrival::AfterGap;

    // A number that comes again with another time is no duplicate: the sender has gone back, as after a seek.
    const auto& earlier = m_recent[packet.sequence % m_recent.size()];
    const bool reused = earlier && earlier->sequence == packet.sequence && earlier->timestamp != packet.timestamp;
    return reused ? Arrival::AfterGap : Arrival::Stale;
}

void CRtpSequence::accept(const RtpPacket& packet)
{
    // Losses are counted before `m_shared` is decided below, as `revealsSharing` answers only
    // until then. With 10 accepted, 11 foreign and 12 now, nothing is lost.
    if (packet.ssrc != m_ssrc)
        m_recent.fill(std::nullopt);
    else if (stepTo(packet.sequence) > 1 && !revealsSharing(packet.sequence))
        m_lost += static_cast<uint64_t>(stepTo(packet.sequence) - 1);
    if (m_lastForeign && !m_shared)
        m_shared = revealsSharing(packet.sequence);

    m_ssrc = packet.ssrc;
    m_last = packet.sequence;
    m_recent[packet.sequence % m_recent.size()] = {packet.sequence, packet.timestamp};
    m_gapBeforeForeign = false;
}

void CRtpSequence::noteForeign(uint16_t sequence)
{
    if (!m_shared) {
        m_lastForeign = sequence;
    } else if (const int step = stepTo(sequence); *m_shared && step > 0) {
        m_lost += static_cast<uint64_t>(step - 1);
        // Remembers the gap, since the track's next packet will follow in step and would otherwise
        // pass as in order.
        m_gapBeforeForeign |= step > 1;
        m_last = sequence;
    }
}

bool CRtpSequence::revealsSharing(uint16_t sequence) const
{
    return !m_shared && m_lastForeign == static_cast<uint16_t>(sequence - 1);
}

int CRtpSequence::lostInTotal() const
{
    return saturated(m_lost);
}

int CRtpSequence::takeRecentlyLost()
{
    return saturated(m_lost - std::exchange(m_lostWhenTaken, m_lost));
}

} // namespace Zarvo::StreamSvr
