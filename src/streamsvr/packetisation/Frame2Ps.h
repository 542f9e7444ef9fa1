#pragma once

#include "streamsvr/packetisation/Frame2Packet.h"
#include "streamsvr/packetisation/MuxCodec.h"

#include <array>

namespace Zarvo::StreamSvr {

/// Makes of each frame a program stream unit that stands alone. Its packets are the pack header, the system header,
/// the program stream map and then each PES packet. One thread at a time.
class CFrame2Ps final : public CBufferedFrame2Packet {
public:
    /// The payload size is brought within 1000 to 65000.
    void setStreams(MuxCodec video, MuxCodec audio, int pesPayloadSize, int bitRate);

    bool PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int frameKind) override;

private:
    void writePackHeader(uint64_t ticks);
    void writeSystemHeader();
    void writeStreamMap();
    void endPiece() { endPieceAt(contents().size()); }

    std::array<MuxCodec, 2> m_codecs = {MuxCodec::Mpeg4, MuxCodec::OtherAudio};
    size_t m_pesPayloadSize = 8000;
    uint32_t m_muxRate = 1; ///< In units of 50 bytes per second.
};

} // namespace Zarvo::StreamSvr
