#pragma once

#include "streamsvr/protocol/StreamSeparator.h"

namespace Zarvo::StreamSvr {

/// Separates RTSP messages of up to 32 KiB and packets framed by RtspInterleaveHeader. A packet keeps its header.
/// Other bytes are skipped up to the next '$', or the next line that begins a message. One thread at a time.
///
/// With setRtpPacketOptimizing a packet that fits a receive block is a view, which keeps its block alive and unchanged
/// however long it is held. So of what a decoder reports through the view's RTP info, only kHoldAndCopy has an effect.
class CRtspSeparator final : public IStreamSeparator {
public:
    /// The hold reason with which a decoder ends zero-copy mode.
    static constexpr int kHoldAndCopy = 2;

    CRtspSeparator();

    int input(size_t length) override;
    MutableByteView getBuffer() override;
    void setRtpPacketOptimizing(bool on) override { m_zeroCopy = on; }

private:
    enum class Sync { InStep, LostAtLineStart, LostInLine };

    Step step();
    Step takePacket();
    Step takeView(int channel, size_t length);
    Step skipGarbage();

    bool m_zeroCopy = false;
    Sync m_sync = Sync::InStep;
};

} // namespace Zarvo::StreamSvr
