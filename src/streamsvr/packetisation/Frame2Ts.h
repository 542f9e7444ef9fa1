#pragma once

#include "streamsvr/packetisation/Frame2Packet.h"
#include "streamsvr/packetisation/MuxCodec.h"

#include <array>

namespace Zarvo::StreamSvr {

/// Multiplexes video and AAC into a transport stream of one program, a PES packet for each frame. Its packets are
/// blocks of TS packets. One thread at a time.
class CFrame2Ts final : public CBufferedFrame2Packet {
public:
    /// Audio other than AAC gets no stream.
    void setStreams(MuxCodec video, MuxCodec audio, int packetsPerBlock);

    /// A frame that the program has no stream for is accepted and gives no packets.
    bool PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int frameKind) override;

private:
    struct Stream {
        MuxCodec codec;
        uint8_t continuity = 0;
        /// The audio keeps its own in a program without video too, so that each track of a session has its own.
        uint16_t pid = 0;
    };

    std::optional<size_t> streamFor(EncodeType encodeType) const;
    uint16_t pidOf(size_t index) const;
    void writeTables();
    void writeSection(uint16_t pid, uint8_t tableId, uint16_t id, ByteView content);
    void writePes(size_t index, ByteView data, uint64_t ticks);

    std::array<Stream, 2> m_streams = {{{MuxCodec::Mpeg4}, {MuxCodec::OtherAudio}}};
    size_t m_streamCount = 0;
    bool m_audioOnly = false;
    std::optional<size_t> m_pcrStream;
    uint8_t m_tableContinuity = 0;
    uint64_t m_frameCount = 0;
    size_t m_packetsPerBlock = 7;
};

} // namespace Zarvo::StreamSvr
