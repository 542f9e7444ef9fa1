#pragma once

#include "streamsvr/media/MediaTypes.h"

namespace Zarvo::StreamSvr {

/// Counts the gaps in one track's RTP sequence numbers for its receiver reports. One thread at a time.
class LossCounter {
public:
    /// Takes one RTP packet, or a run of them each behind its '$' prefix. What is neither is ignored.
    void count(ByteView packets);
    /// Starts the next reporting interval.
    TrackInfo takeReport();

private:
    void countPacket(ByteView packet);

    bool m_started = false;
    uint32_t m_received = 0; ///< In this interval.
    TrackInfo m_info;
};

} // namespace Zarvo::StreamSvr
