/*
 * Chooses the parser for a pair of packet types and holds the steps that the parsers share when
 * they finish a frame. A parser that wants an envelope begins it here, gets one buffer for
 * envelope and body together, fills the body, and then labels and measures the result. The running
 * sequence number ties these steps together: the envelope reads it and label() advances it, so the
 * envelope has to be begun first.
 */
#include "streamsvr/packetisation/StreamDec.h"

#include "infra/Print.h"
#include "platform/Clock.h"
#include "streamsvr/packetisation/StreamDecRtp.h"
#include "streamsvr/packetisation/StreamDecTs.h"

namespace Zarvo::StreamSvr {

std::unique_ptr<CStreamParser> CStreamDec::Create(PacketType source, PacketType destination)
{
    using enum PacketType;
    if (source != Rtp && source != Ts) {
        Infra::printError("CStreamDec::Create src_type[%s] unsupported!\n", packetTypeName(source));
        return nullptr;
    }
    if (destination != Rtp && destination != RawFrame && destination != PrivateFrame) {
        Infra::printError("CStreamDec::Create dst_type[%s] unsupported!\n", packetTypeName(destination));
        return nullptr;
    }
    Infra::printInfo("CStreamDec::Create [%s] -> [%s]\n", packetTypeName(source), packetTypeName(destination));
    if (source == Rtp)
        return std::make_unique<CStreamDecRtp>(destination);
    return std::make_unique<CStreamDecTs>(destination);
}

ZVAVFrameBuilder CStreamDec::beginEnvelope(const FrameDescription& frame, double utcSeconds,
                                           uint8_t defaultFrameRate) const
{
    ZVAVFrameBuilder envelope;
    envelope.setType(frame.kind);
    // Read without advancing, so that label() puts the same number on the media frame that carries
    // this envelope.
    envelope.setSequence(m_sequence);
    // Keeps the low 16 bits of the time: 70000 ms is stored as 4464.
    envelope.setMilliseconds(static_cast<uint16_t>(frame.timeMs));
    envelope.setDateTime(static_cast<uint64_t>(utcSeconds));
    envelope.setResolution(frame.width, frame.height);
    // Before the first second has passed, the frames so far tell the rate better than a default.
    const float measured = std::min<float>(m_statistics.frameRateSoFar(), UINT8_MAX);
    // The cap above keeps the cast in range; the fraction is cut, so 29.97 becomes 29.
    envelope.setFrameRate(measured > 0 ? static_cast<uint8_t>(measured) : defaultFrameRate);
    return envelope;
}

CStreamDec::Output CStreamDec::allocate(size_t bodySize, ZVAVFrameBuilder* envelope)
{
    // Without an envelope the body starts at offset 0 and fills the whole buffer.
    const auto layout = envelope ? envelope->layout(bodySize) : ZVAVFrameBuilder::Layout{0, bodySize};
    const CMediaFrame frame(layout.totalLength);
    if (!frame.valid())
        return {};
    // The body is a view into the frame's buffer, so this relies on copies of a CMediaFrame
    // sharing that buffer. Callers test the frame before they touch the body.
    return {frame, {frame.getBuffer() + layout.payloadOffset, bodySize}};
}

void CStreamDec::label(CMediaFrame& output, const FrameDescription& frame, double utcSeconds)
{
    output.setFrameType(frame.kind);
    output.setTimestamp(frame.timeMs);
    output.setUtcTime(utcSeconds);
    output.setSequence(static_cast<int>(m_sequence++));
}

void CStreamDec::measure(const CMediaFrame& output)
{
    // Reads the attributes back from the output, so the labelling must have been done before.
    m_statistics.update(output.getTimestamp(), output.getSequence(), output.size());
}

double CStreamDec::utcNow()
{
    return std::chrono::duration<double>(Platform::wallTime()).count();
}

// Gives nothing for a codec without a ZVAV code; the callers then log it and write
// kUnknownZvavCodec, and the frame still goes out.
std::optional<uint8_t> CStreamDec::zvavCodecOf(MuxCodec codec)
{
    constexpr uint8_t kZvavMpeg4 = 1;
    constexpr uint8_t kZvavH264 = 2;
    constexpr uint8_t kZvavMpeg2 = 9;

    switch (codec) {
    case MuxCodec::Mpeg4:
        return kZvavMpeg4;
    case MuxCodec::H264:
        return kZvavH264;
    case MuxCodec::Mpeg2Video:
        return kZvavMpeg2;
    default:
        return std::nullopt;
    }
}

} // namespace Zarvo::StreamSvr
