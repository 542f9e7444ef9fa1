#pragma once

#include "mediabase/RtpPacket.h"
#include "streamparser/containers/AssemblyBuffer.h"

#include <optional>

namespace Zarvo::StreamParser {

/// What the caller says about one medium of an RTP stream.
struct RtpTrackSettings {
    int32_t channelCount = 0;
    int32_t channelId = 0;
    int32_t discardOnLoss = 0; ///< 1: a gap in the sequence numbers costs the frame under assembly.
    int32_t deinterlace = 0;
    int32_t frameRate = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

struct RtpFrame {
    ParserFrameInfo info; ///< Without pointers.
    Bytes data;
};

/// Gathers the payloads of one medium into frames; a derived class knows the payload format. One thread at a time.
class CRTPMediaContainer {
public:
    virtual ~CRTPMediaContainer() = default;

    /// A malformed packet costs the frame under assembly.
    void inputPacket(ByteView bytes);

    /// Called at each marked packet of the video, and after every packet of the audio.
    virtual std::optional<RtpFrame> videoFrameEnd() { return std::nullopt; }
    virtual std::optional<RtpFrame> audioFrameEnd() { return std::nullopt; }

    RtpTrackSettings settings;

protected:
    /// Adds a payload, which is never empty, to the buffer. False if it is malformed.
    virtual bool appendPayload(ByteView payload);

    virtual void discardFrame() { m_buffer.clear(); }

    /// Empties the buffer into a frame. Nothing if it has no data.
    std::optional<RtpFrame> takeFrame(FrameType type);

    /// The same, but numbered, and nothing for a frame that is discarded for a lost packet.
    std::optional<RtpFrame> takeNumberedFrame(FrameType type);

    /// From the first frame that asked to the last packet, in ticks of the medium's clock.
    uint32_t elapsedTicks();

    AssemblyBuffer& buffer() { return m_buffer; }

private:
    AssemblyBuffer m_buffer;
    uint16_t m_sequence = 0; ///< 0 also stands for none yet.
    bool m_packetLost = false;
    uint32_t m_timestamp = 0;
    uint32_t m_firstTimestamp = 0; ///< Likewise.
    uint32_t m_frameCount = 0;
};

} // namespace Zarvo::StreamParser
