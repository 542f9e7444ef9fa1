#pragma once

#include "mediabase/Zvav.h"
#include "streamsvr/packetisation/Rtp2Frame.h"
#include "streamsvr/packetisation/StreamDec.h"

namespace Zarvo::StreamSvr {

/// Turns the RTP of one track into raw frames or ZVAV frames, or hands the packets on a whole frame at a time. An input
/// is one packet, or a run of them behind their '$' prefixes. One thread at a time.
class CStreamDecRtp final : public CStreamDec {
public:
    /// A frame that costs more memory is dropped: a frame is bounded as the ZVAV framing bounds it, whatever the
    /// number of its packets. Its cost is the memory of its inputs and, for each packet, what is kept beside them to
    /// find its payload again, so that a flood of tiny fragments is held to the bound as a few huge packets are.
    static constexpr size_t kMaxFrameBytes = MediaBase::kZVAVFrameSizeLimit;
    /// The lists that keep them grow by doubling.
    static constexpr size_t kCostPerPacket = 2 * (sizeof(CMediaFrame) + sizeof(RtpPacket) + sizeof(StmpNode));

    explicit CStreamDecRtp(PacketType destination) : CStreamDec(destination) {}

    ParserResult InputFrame(const CMediaFrame& input) override;
    CMediaFrame OutputFrame() override;
    void Reset() override;

    using CStreamDec::SetParam;
    ParserResult SetParam(const RtpDecodeParam& param) override;
    /// Reading clears `lostSinceLastRead`.
    ParserResult GetStatis(StreamStatistics& out) override;

private:
    class CStreamDecRtpNotify final : public IRtpNotify {
    public:
        explicit CStreamDecRtpNotify(CStreamDecRtp& decoder) : m_decoder(decoder) {}
        void onSsrcChange(uint32_t /*oldSsrc*/, uint32_t /*newSsrc*/) override {}
        void onPacketLoss(uint16_t /*lastSequence*/, uint16_t /*sequence*/) override { m_decoder.skipSequence(); }

    private:
        CStreamDecRtp& m_decoder;
    };

    using Frame = CRtp2Frame::Frame;

    ParserResult putPackets(const CMediaFrame& input, ByteView packets, bool isRun);
    void keepAlive(const CMediaFrame& input);
    void clearInputs();
    void goOnToNextFrame();

    CMediaFrame makeOutput(const Frame& frame);
    CMediaFrame makeOutput(const RtpPacket& packet, const Frame& frame);
    ZVAVFrameBuilder makeEnvelope(const Frame& frame, double utcSeconds) const;
    void describeAudio(ZVAVFrameBuilder& envelope) const;
    void labelFromZvavHeader(CMediaFrame& output);
    double utcTime() const;

    RtpDecodeParam m_param;
    RtpDecodeParam::AudioEntry m_audio;
    CStreamDecRtpNotify m_notify{*this};
    CRtp2Frame m_depacketiser{m_notify};

    std::vector<CMediaFrame> m_inputs; ///< Those that the depacketiser's packets point into.
    size_t m_inputBytes = 0;           ///< The memory they hold together.
    size_t m_outputsTaken = 0;
    /// What was left of the latest input when a frame became complete.
    struct {
        CMediaFrame input;
        ByteView packets;
        bool isRun = false;
    } m_pending;

    ZVAVClock m_zvavClock; ///< For whole ZVAV frames.
};

} // namespace Zarvo::StreamSvr
