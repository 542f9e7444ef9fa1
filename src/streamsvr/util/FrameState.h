#pragma once

#include "streamsvr/util/DelayStatistics.h"
#include "streamsvr/util/MediaEventObserver.h"

namespace Zarvo::StreamSvr {

class CNAAMediaFrameImpl;

/// What a sender reports about one frame. Times are milliseconds of the process clock.
struct FrameInfo {
    int channel = 0;
    int sequence = 0;
    int frameType = 0;
    uint64_t queueTime = 0; ///< When adaptive sending queued the frame.
    StageTimes times{};
};

/// Watches the frames that one media session sends: raises kEventLostFrame for gaps in their sequence numbers and,
/// while statistics are on, reports their delays every 250 video frames. Used by the sending thread alone.
class CFrameState {
public:
    /// The owner may be null.
    explicit CFrameState(IMediaEventObserver* owner) : m_owner(owner) {}

    /// Describes a frame of adaptive sending. -1 for an RTCP channel, and for flags other than 0.
    int getFrameInfo(FrameInfo* info, int channel, int flags, const CNAAMediaFrameImpl* frame) const;
    /// -1 for a channel beyond the last track, else 0.
    int onFrameSent(const FrameInfo& info);
    void onFrameNotComplete(const FrameInfo& info, int sentBytes, int length);

private:
    static constexpr int kTrackCount = 8;

    bool checkTrack(int track) const;
    void reportGap(const FrameInfo& info, int track);
    void countDelays(const FrameInfo& info);

    IMediaEventObserver* m_owner;
    std::array<int, kTrackCount> m_lastSequence{}; ///< 0 before a track's first frame.
    int m_lastIncompleteSequence = 0;
    CDelayStatistics m_period;
};

} // namespace Zarvo::StreamSvr
