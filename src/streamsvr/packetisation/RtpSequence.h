#pragma once

#include "streamsvr/packetisation/RtpPacket.h"

#include <array>

namespace Zarvo::StreamSvr {

/// Follows the sequence numbers of one received track and counts the packets that are missing. One thread at a time.
class CRtpSequence {
public:
    enum class Arrival {
        InOrder,
        AfterGap,  ///< Packets were lost, or the sender has renumbered.
        NewSource, ///< The first packet of all, or of another SSRC.
        Stale,     ///< A duplicate, or too late to be of use: nothing here reorders.
    };

    Arrival classify(const RtpPacket& packet) const;
    /// For each packet of the track that is not stale.
    void accept(const RtpPacket& packet);
    /// For each packet of another payload type. Some senders number their audio and video as one stream.
    void noteForeign(uint16_t sequence);

    uint32_t ssrc() const { return m_ssrc.value_or(0); }
    uint16_t last() const { return m_last; }
    int lostInTotal() const;
    /// Those lost since the call before.
    int takeRecentlyLost();

private:
    struct Received {
        uint16_t sequence;
        uint32_t timestamp;
    };

    int stepTo(uint16_t sequence) const { return static_cast<int16_t>(sequence - m_last); }
    bool revealsSharing(uint16_t sequence) const;

    std::optional<uint32_t> m_ssrc;
    uint16_t m_last = 0;
    std::array<std::optional<Received>, 128> m_recent; ///< By sequence number.
    uint64_t m_lost = 0;
    uint64_t m_lostWhenTaken = 0;

    std::optional<bool> m_shared; ///< Decided by the packet that follows the first foreign ones.
    std::optional<uint16_t> m_lastForeign;
    bool m_gapBeforeForeign = false;
};

} // namespace Zarvo::StreamSvr
