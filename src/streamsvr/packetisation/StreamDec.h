#pragma once

#include "streamsvr/packetisation/FrameStatistics.h"
#include "streamsvr/packetisation/StreamParser.h"
#include "streamsvr/packetisation/Ts2Frame.h"
#include "streamsvr/packetisation/ZvavFrames.h"

namespace Zarvo::StreamSvr {

/// The base of the parsers that turn packets into frames: it numbers, wraps and measures them. One thread at a time.
class CStreamDec : public CStreamParser {
public:
    static std::unique_ptr<CStreamParser> Create(PacketType source, PacketType destination);

    void PrintInfo() override {}

protected:
    /// A new frame whose body is still to be filled in. Not valid when there is no memory for it.
    struct Output {
        CMediaFrame frame;
        MutableByteView body;
    };

    explicit CStreamDec(PacketType destination) : m_destination(destination) {}

    PacketType destination() const { return m_destination; }
    const FrameStatistics& statistics() const { return m_statistics; }
    /// So that a consumer sees from the numbering that something was lost.
    void skipSequence() { ++m_sequence; }

    /// With all that does not depend on the codec.
    ZVAVFrameBuilder beginEnvelope(const FrameDescription& frame, double utcSeconds, uint8_t defaultFrameRate) const;
    /// Leaves room for the envelope when there is one.
    static Output allocate(size_t bodySize, ZVAVFrameBuilder* envelope);
    /// Sets the attributes, and the next sequence number.
    void label(CMediaFrame& output, const FrameDescription& frame, double utcSeconds);
    void measure(const CMediaFrame& output);

    static double utcNow();
    /// The ZVAV codec byte of a picture out of a transport stream.
    static std::optional<uint8_t> zvavCodecOf(MuxCodec codec);
    static constexpr uint8_t kUnknownZvavCodec = 0xFF;

private:
    const PacketType m_destination;
    uint32_t m_sequence = 0;
    FrameStatistics m_statistics;
};

} // namespace Zarvo::StreamSvr
