#pragma once

#include "streamsvr/packetisation/RtpSequence.h"
#include "streamsvr/packetisation/StmpFunctionTable.h"
#include "streamsvr/packetisation/StreamParams.h"
#include "streamsvr/packetisation/Ts2Frame.h"

namespace Zarvo::StreamSvr {

/// Hears of what happens to a received stream, from inside `CRtp2Frame::PutPacket`.
class IRtpNotify {
public:
    virtual ~IRtpNotify() = default;
    virtual void onSsrcChange(uint32_t oldSsrc, uint32_t newSsrc) = 0;
    virtual void onPacketLoss(uint16_t lastSequence, uint16_t sequence) = 0;
};

/// Puts the frames of one track together from its RTP packets. It copies none of them: a packet must live until
/// `packets()` no longer has it. One thread at a time.
class CRtp2Frame {
public:
    struct Frame : FrameDescription {
        size_t firstNode = 0;
        size_t nodeCount = 0;
    };

    explicit CRtp2Frame(IRtpNotify& notify) : m_notify(notify) {}

    /// The sample rate is the RTP clock of an audio track. A rate that is not positive stays as it was.
    void setParam(EncodeType encodeType, uint8_t payloadType, int sampleRate, int channels, int videoClockRate);
    /// What to put before key frames until the stream brings its own. False when it is empty or too long.
    bool setConfig(ByteView mpeg4Config);
    bool setParameterSets(ByteView sps, ByteView pps);
    void setDropFramesWithLoss(bool drop) { m_dropFramesWithLoss = drop; }

    /// After `Complete` or `CompleteBefore`, take the frames and call `releaseFrames`. After `Error`, call `reset`.
    PutResult PutPacket(ByteView data);

    /// The packets held, which are those of the frames once these are complete.
    StmpPackets packets() const { return m_packets; }
    /// Several when one packet brought several AAC units or TS pictures.
    std::span<const Frame> frames() const { return m_frames; }
    size_t frameSize(const Frame& frame) const { return totalSize(nodesOf(frame)); }
    void copyFrame(const Frame& frame, MutableByteView out) const;
    void releaseFrames();
    /// Drops the frame in progress, and what is still to come of it.
    void reset();

    const StmpTrack& track() const { return m_track; }
    /// The latest time that a replay extension gave, in NTP seconds; 0 before the first.
    uint32_t absoluteTime() const { return m_absoluteTime; }
    CRtpSequence& sequence() { return m_sequence; }

private:
    using Arrival = CRtpSequence::Arrival;

    PutResult endFrameBefore(Arrival arrival);
    void advance(const RtpPacket& packet, Arrival arrival);
    void judgeDamage(const RtpPacket& packet, Arrival arrival);
    void readExtension(const RtpPacket& packet);
    PutResult append(const RtpPacket& packet);
    PutResult demultiplex(const RtpPacket& packet);
    StmpResult assemble();
    void describeFrames();
    int frameKind() const;
    uint64_t timeMs(int64_t ticksLater = 0) const;
    std::span<const StmpNode> nodesOf(const Frame& frame) const;

    IRtpNotify& m_notify;
    EncodeType m_encodeType = EncodeType::Unknown;
    const StmpFunctionTable* m_format = nullptr;
    uint8_t m_payloadType = 0;
    int m_videoClockRate = kVideoClockRate;
    bool m_dropFramesWithLoss = false;
    bool m_refusalLogged = false;

    CRtpSequence m_sequence;
    uint32_t m_timestamp = 0;
    int64_t m_ticks = 0; ///< Since the first packet. Ticks rather than milliseconds, so that no rounding adds up.
    uint32_t m_absoluteTime = 0;
    int m_markedKind = FrameKind::kUnknown;

    bool m_frameOpen = false; ///< The latest packet had no marker.
    bool m_frameLossy = false;
    bool m_frameAbandoned = false;
    std::vector<RtpPacket> m_packets;
    StmpTrack m_track;
    StmpNodeList m_nodes;
    std::vector<Frame> m_frames;

    std::optional<CTs2Frame> m_splitter;
    uint64_t m_splitterFrameTimeMs = 0;
};

} // namespace Zarvo::StreamSvr
