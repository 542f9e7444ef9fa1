#pragma once

#include "mediabase/ByteWriter.h"
#include "streamsvr/packetisation/Frame2Packet.h"
#include "streamsvr/packetisation/StmpNode.h"
#include "streamsvr/packetisation/StreamParams.h"

namespace Zarvo::StreamSvr {

/// Cuts the frames of one track into RTP packets. One thread at a time.
class CFrame2Rtp final : public IFrame2Packet {
public:
    struct RtpParams {
        uint32_t ssrc = 0;
        uint8_t payloadType = 0;
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        int clockRate = kVideoClockRate;
        int channels = 1;      ///< Of sound whose clock counts its samples.
        int bitsPerSample = 0; ///< Of sound that may be cut at any sample.
    };

    /// The next packet gets this sequence number and the next frame this timestamp, whatever its own time.
    void setRtpParams(const RtpParams& params);
    /// With the next sequence number and the latest frame's timestamp.
    RtpParams getRtpParams() const;
    /// Goes into every packet from now on.
    void setExtension(const RtpExtensionBlock& block);

    uint32_t packetsSent() const { return m_packetsSent; }
    uint32_t octetsSent() const { return m_octetsSent; }

    bool PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int frameKind) override;
    size_t packetCount() const override { return m_nodes.size(); }
    size_t nextSize() const override;
    size_t write(MutableByteView out) override;
    bool advance() override;
    size_t bytesLeft() const override;

private:
    bool cut(ByteView data, EncodeType encodeType, int frameKind);
    uint32_t timestamp() const;
    /// How far a packet's own time is past the frame's, in the clock's ticks.
    uint32_t ticksLater(const StmpNode& node) const;
    size_t packetSize(const StmpNode& node) const;
    size_t extensionSize(const StmpNode& node) const;
    void writeExtension(MediaBase::ByteWriter& out, const StmpNode& node) const;

    RtpParams m_params;
    std::optional<uint64_t> m_timeBaseMs;
    int64_t m_elapsedMs = 0;

    EncodeType m_encodeType = EncodeType::Unknown;
    int m_frameKind = 0;
    StmpNodeList m_nodes;
    Bytes m_scratch;
    size_t m_next = 0;

    bool m_alwaysExtend = false;
    RtpExtensionBlock m_extension{};
    bool m_refusalLogged = false;
    uint32_t m_packetsSent = 0;
    uint32_t m_octetsSent = 0;
};

} // namespace Zarvo::StreamSvr
