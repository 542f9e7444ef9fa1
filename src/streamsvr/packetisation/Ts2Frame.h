#pragma once

#include "mediabase/Ts.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/MuxCodec.h"
#include "streamsvr/packetisation/PutResult.h"

namespace Zarvo::StreamSvr {

/// What is known of a frame that a decoder has put together.
struct FrameDescription {
    int kind = FrameKind::kUnknown;
    uint64_t timeMs = 0;
    int width = 0; ///< Of the latest key picture; 0 until one has told.
    int height = 0;
    // Only for a frame out of a transport stream.
    MuxCodec codec = MuxCodec::None;
    bool progressive = true;
};

/// Cuts the first stream of a transport stream's first program into pictures: H.264, MPEG-2 or MPEG-4.
/// One thread at a time.
class CTs2Frame {
public:
    /// Reads one TS packet from the start of `packet`. With `flush` the caller knows that a frame ends here.
    PutResult input(ByteView packet, bool flush);

    /// The bytes collected so far, which are a whole frame once `input` has said so.
    ByteView frame() const { return m_frame; }
    /// The time is that of the latest PCR.
    const FrameDescription& description() const { return m_description; }

    /// Makes room for the frame that follows a complete one.
    void clear() { m_frame.clear(); }
    /// Drops the frame in progress, and what is still to come of it.
    void discard();

private:
    void readPat(ByteView section);
    void readPmt(ByteView section);
    PutResult inputVideo(const MediaBase::Ts::Packet& packet);
    bool startsFrame(ByteView pesPayload) const;
    PutResult finishFrame(PutResult onSuccess);

    std::optional<uint16_t> m_pmtPid;
    std::optional<uint16_t> m_videoPid;
    std::optional<uint16_t> m_secondPid; ///< Only its PCRs count.
    uint64_t m_pcrMs = 0;

    bool m_started = false;
    size_t m_pesHeaderLeft = 0;
    Bytes m_frame;
    FrameDescription m_description;
};

} // namespace Zarvo::StreamSvr
