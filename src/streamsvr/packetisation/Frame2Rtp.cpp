#include "streamsvr/packetisation/Frame2Rtp.h"

#include "mediabase/ByteReader.h"
#include "mediabase/RtpPacket.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/packetisation/StmpFunctionTable.h"
#include "streamsvr/packetisation/payload/Jpeg.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamSvr {

using MediaBase::ByteReader;
using MediaBase::ByteWriter;

namespace {

/// What follows the replay extension in a JPEG packet that has no SOF0 segment to carry.
constexpr uint32_t kEmptyJpegExtension = uint32_t{kJpegExtensionProfile} << 16 | 2;

} // namespace

void CFrame2Rtp::setRtpParams(const RtpParams& params)
{
    const int clockRate = params.clockRate > 0 ? params.clockRate : m_params.clockRate;
    const int channels = params.channels > 0 ? params.channels : m_params.channels;
    m_params = params;
    m_params.clockRate = clockRate;
    m_params.channels = channels;
    m_timeBaseMs.reset();
    m_elapsedMs = 0;
}

CFrame2Rtp::RtpParams CFrame2Rtp::getRtpParams() const
{
    RtpParams params = m_params;
    params.timestamp = timestamp();
    return params;
}

void CFrame2Rtp::setExtension(const RtpExtensionBlock& block)
{
    m_alwaysExtend = true;
    m_extension = block;
}

bool CFrame2Rtp::PutFrame(ByteView data, EncodeType encodeType, uint64_t timeMs, int frameKind)
{
    m_nodes.clear();
    m_next = 0;
    if (!cut(data, encodeType, frameKind))
        return false;

    m_encodeType = encodeType;
    m_frameKind = frameKind;
    if (FrameKind::isMarked(frameKind))
        ByteWriter(MutableByteView(m_extension).last(sizeof(uint16_t))).be16(static_cast<uint16_t>(frameKind));
    if (!m_timeBaseMs)
        m_timeBaseMs = timeMs;
    m_elapsedMs = static_cast<int64_t>(timeMs - *m_timeBaseMs);
    return true;
}

bool CFrame2Rtp::cut(ByteView data, EncodeType encodeType, int frameKind)
{
    const StmpFunctionTable* format = StmpFunctionTable::find(encodeType);
    if (!format) {
        if (!std::exchange(m_refusalLogged, true))
            STREAM_LOG(Error, "not support encType(%d), num = %d\n", static_cast<int>(encodeType), 1);
        return false;
    }
    if (data.empty()) {
        STREAM_LOG(Error, "len = %d is invalid\n", 0);
        return false;
    }
    format->cut({data, frameKind, m_scratch, m_params.bitsPerSample}, m_nodes);
    if (m_nodes.empty() && !m_refusalLogged)
        STREAM_LOG(Error, "CFrame2Rtp::PutFrame error for encType = %d, ret = %d\n", static_cast<int>(encodeType), -1);
    return !m_nodes.empty();
}

uint32_t CFrame2Rtp::timestamp() const
{
    // Whole seconds are scaled apart, in wrapping arithmetic, so that no time can overflow.
    const uint32_t secondTicks = static_cast<uint32_t>(m_elapsedMs / 1000) * static_cast<uint32_t>(m_params.clockRate);
    return m_params.timestamp + secondTicks + static_cast<uint32_t>(m_elapsedMs % 1000 * m_params.clockRate / 1000);
}

uint32_t CFrame2Rtp::ticksLater(const StmpNode& node) const
{
    if (node.sampleRate == 0)
        return node.samplesLater / static_cast<uint32_t>(std::max(m_params.channels, 1));
    return static_cast<uint32_t>(uint64_t{node.samplesLater} * static_cast<uint32_t>(m_params.clockRate) /
                                 node.sampleRate);
}

size_t CFrame2Rtp::extensionSize(const StmpNode& node) const
{
    if (!m_alwaysExtend)
        return FrameKind::isMarked(m_frameKind) ? m_extension.size() : 0;
    return m_extension.size() + (m_encodeType == EncodeType::Jpeg && node.header.empty() ? MediaBase::kRtpWordSize : 0);
}

size_t CFrame2Rtp::packetSize(const StmpNode& node) const
{
    return kRtpHeaderSize + extensionSize(node) + node.size();
}

size_t CFrame2Rtp::nextSize() const
{
    return m_next < m_nodes.size() ? packetSize(m_nodes.view()[m_next]) : 0;
}

size_t CFrame2Rtp::bytesLeft() const
{
    size_t total = 0;
    for (const StmpNode& node : m_nodes.view().subspan(m_next))
        total += packetSize(node);
    return total;
}

size_t CFrame2Rtp::write(MutableByteView out)
{
    if (m_next == m_nodes.size())
        return 0;
    const StmpNode& node = m_nodes.view()[m_next];
    const bool extended = extensionSize(node) > 0;
    const bool isLast = m_next + 1 == m_nodes.size();

    ByteWriter header(out);
    header.u8(RtpBits::kVersion2 | (extended || !node.header.empty() ? RtpBits::kExtension : 0));
    header.u8((isLast ? RtpBits::kMarker : 0) | (m_params.payloadType & RtpBits::kPayloadType));
    header.be16(m_params.sequence++);
    header.be32(timestamp() + ticksLater(node));
    header.be32(m_params.ssrc);
    if (extended)
        writeExtension(header, node);
    node.write(out.subspan(header.position()));

    const size_t nodeSize = node.size();
    ++m_packetsSent;
    m_octetsSent += static_cast<uint32_t>(nodeSize - node.header.size());
    return header.position() + nodeSize;
}

void CFrame2Rtp::writeExtension(ByteWriter& out, const StmpNode& node) const
{
    ByteReader block(m_extension);
    const uint16_t profile = block.be16();
    block.skip(sizeof(uint16_t)); // length

    // A packet has one extension, so the one that a large JPEG picture brings along goes inside this one.
    const size_t size = extensionSize(node) + node.header.size();
    out.be16(m_alwaysExtend ? profile : kReplayExtensionProfile);
    out.be16(static_cast<uint16_t>(size / MediaBase::kRtpWordSize - 1));
    out.bytes(block.rest());
    if (extensionSize(node) > m_extension.size())
        out.be32(kEmptyJpegExtension);
}

bool CFrame2Rtp::advance()
{
    if (m_next == m_nodes.size())
        return false;
    ++m_next;
    return true;
}

} // namespace Zarvo::StreamSvr
