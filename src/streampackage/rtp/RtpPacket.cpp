#include "streampackage/rtp/RtpPacket.h"

#include "infra/Packet.h"
#include "mediabase/NalFragments.h"
#include "mediabase/NalUnits.h"
#include "mediabase/RtpPacket.h"
#include "platform/Random.h"

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;
using MediaBase::kRtpWordSize;
using MediaBase::rtpWordsFor;
namespace RtpBits = MediaBase::RtpBits;

namespace {

constexpr size_t kBufferSize = size_t{1024} * 1024;

/// Tiny payloads behind long headers could otherwise make gigabytes of one frame.
constexpr size_t kMaxFramedSize = 64 * kBufferSize;

constexpr int32_t kDefaultPacketLength = 1000;
constexpr size_t kMaxPrefixSize = 127;
constexpr uint32_t kMaxInitialSsrc = 0x7FFF;

size_t prefixSizeOf(const PackageRtpParam& param)
{
    return param.customDataLength & 0xFF;
}

} // namespace

CRtpPacket::CRtpPacket(ContainerType type, const PackageCallbacks& callbacks)
    : CPackage(type, callbacks), m_param{.ssrc = Platform::random32() & kMaxInitialSsrc}, m_buffer(this->callbacks())
{
}

bool CRtpPacket::accepts(const PackageRtpParam& param)
{
    return !param.customData || prefixSizeOf(param) <= kMaxPrefixSize;
}

int CRtpPacket::InputFrame(const PackageFrameInfo& frame)
{
    const size_t size = prepare(frame);
    const MutableByteView room = size > 0 ? m_buffer.reserve(std::max(size, kBufferSize)) : MutableByteView();
    if (room.empty())
        return kFailed;
    emit(frame, room.first(size));
    return kOk;
}

int CRtpPacket::PackFrameToPacket(const PackageFrameInfo& frame, Memory::CPacket& packet)
{
    const size_t size = prepare(frame);
    if (size == 0 || !packet.setUsedSize(size))
        return kFailed;
    emit(frame, {packet.data(), size});
    return kOk;
}

int CRtpPacket::SetExtensionData(ByteView data)
{
    if (data.data() != m_extension.data())
        m_extension = copyOf(data);
    return kOk;
}

void CRtpPacket::SetRtpParam(const PackageRtpParam& param)
{
    m_param = param;
    m_lastSequenceNumber = static_cast<uint16_t>(param.sequenceNumber - 1);
    if (param.customData && param.customData != m_prefix.data())
        m_prefix = copyOf({param.customData, prefixSizeOf(param)});
}

void CRtpPacket::GetRtpParam(PackageRtpParam& param) const
{
    const PackageRtpParam asked = param;
    param = m_param;
    param.maxPacketLength = static_cast<uint32_t>(maxPacketLength());
    param.sequenceNumber = m_lastSequenceNumber;
    param.customData = asked.customData ? m_prefix.data() : nullptr;
    param.customDataLength = asked.customData ? static_cast<uint32_t>(m_prefix.size()) : asked.customDataLength;
}

/// Times the frame and cuts it. Answers the size of its framed packets, or 0 when it is refused.
size_t CRtpPacket::prepare(const PackageFrameInfo& frame)
{
    m_payloads.clear();
    if (frame.payload().empty() || !advanceClock(frame) || !cutFrame(frame))
        return 0;
    size_t size = 0;
    for (const Payload& payload : m_payloads)
        size += framingSize() + headerSize() + payload.size();
    return size <= kMaxFramedSize ? size : 0;
}

bool CRtpPacket::advanceClock(const PackageFrameInfo& frame)
{
    const bool isAudio = frame.frameType == FrameType::Audio;
    if (!isAudio && frame.frameType != FrameType::Video && frame.frameType != FrameType::Data)
        return false;

    Clock& clock = clockOf(frame);
    if (!clock.previousTime)
        clock.timestamp = m_param.timestamp;
    const uint64_t elapsedMs = static_cast<uint16_t>(frame.timestamp - clock.previousTime.value_or(frame.timestamp));
    clock.previousTime = frame.timestamp;
    clock.remainder += elapsedMs * (isAudio ? m_param.audioSample : MediaBase::kVideoClockRate);
    clock.timestamp += static_cast<uint32_t>(clock.remainder / 1000);
    clock.remainder %= 1000;
    return true;
}

bool CRtpPacket::cutFrame(const PackageFrameInfo& frame)
{
    const int64_t packetSize = std::min<int64_t>(maxPacketLength() - static_cast<int64_t>(framingSize()), UINT16_MAX);
    if (packetSize <= static_cast<int64_t>(headerSize()))
        return false;
    const size_t room = static_cast<size_t>(packetSize) - headerSize();
    const ByteView data = frame.payload();

    const EncodeType codec = frame.encodeType;
    if (frame.frameType != FrameType::Video || codec == EncodeType::Mpeg4 || codec == EncodeType::Jpeg) {
        cutPlainly(data, room);
        return true;
    }
    if (!StreamParser::isH264(codec))
        return false;
    if (MediaBase::findStartCode(data) == data.size())
        return cutNalUnit(data, room);
    MediaBase::NalReader units(data);
    while (const auto unit = units.next()) {
        if (!cutNalUnit(*unit, room))
            return false;
    }
    return true;
}

void CRtpPacket::cutPlainly(ByteView data, size_t room)
{
    for (size_t at = 0; at < data.size(); at += room)
        m_payloads.push_back({data.subspan(at, std::min(room, data.size() - at))});
}

bool CRtpPacket::cutNalUnit(ByteView unit, size_t room)
{
    constexpr size_t kFragmentHeaderSize = 2;

    if (unit.size() <= room) {
        m_payloads.push_back({unit});
        return true;
    }
    if (room <= kFragmentHeaderSize)
        return false;

    const size_t first = m_payloads.size();
    cutPlainly(unit.subspan(1), room - kFragmentHeaderSize);
    const uint8_t indicator = MediaBase::h264FuIndicator(unit.front());
    for (Payload& fragment : std::span(m_payloads).subspan(first))
        fragment.fragmentHeader = {indicator, MediaBase::h264NalType(unit.front())};
    m_payloads[first].fragmentHeader->back() |= MediaBase::kFuStart;
    m_payloads.back().fragmentHeader->back() |= MediaBase::kFuEnd;
    return true;
}

void CRtpPacket::emit(const PackageFrameInfo& frame, MutableByteView room)
{
    ByteWriter out(room);
    for (const Payload& payload : m_payloads) {
        out.bytes(m_prefix);
        out.be16(static_cast<uint16_t>(headerSize() + payload.size()));
        writeHeader(out, frame, &payload == &m_payloads.back());
        if (payload.fragmentHeader)
            out.bytes(*payload.fragmentHeader);
        out.bytes(payload.data);
    }

    if (m_param.allOutputFlag == 1) {
        output(room);
        return;
    }
    // Taken before the first callback, which may change the parameters.
    const size_t overhead = framingSize() + headerSize();
    for (const Payload& payload : m_payloads) {
        output(room.first(overhead + payload.size()));
        room = room.subspan(overhead + payload.size());
    }
}

void CRtpPacket::writeHeader(ByteWriter& out, const PackageFrameInfo& frame, bool marker)
{
    out.u8(RtpBits::kVersion2 | (m_extension.empty() ? 0 : RtpBits::kExtension));
    out.u8((marker ? RtpBits::kMarker : 0) | payloadTypeOf(frame));
    out.be16(++m_lastSequenceNumber);
    out.be32(clockOf(frame).timestamp);
    out.be32(m_param.ssrc);
    if (m_extension.empty())
        return;
    const size_t words = rtpWordsFor(m_extension.size());
    out.be16(0); // defined by profile
    out.be16(static_cast<uint16_t>(words));
    out.bytes(m_extension);
    out.fill(words * kRtpWordSize - m_extension.size());
}

uint8_t CRtpPacket::payloadTypeOf(const PackageFrameInfo& frame) const
{
    constexpr uint8_t kPcma = 8;
    const EncodeType codec = frame.encodeType;
    const bool isPcm = codec == EncodeType::Pcm8 || codec == EncodeType::G711A || codec == EncodeType::Pcm16;
    return isPcm && m_param.audioPayloadType == kPcma ? kPcma : m_param.payloadType & RtpBits::kPayloadType;
}

CRtpPacket::Clock& CRtpPacket::clockOf(const PackageFrameInfo& frame)
{
    return frame.frameType == FrameType::Audio ? m_audioClock : m_videoClock;
}

size_t CRtpPacket::headerSize() const
{
    return MediaBase::kRtpHeaderSize + (m_extension.empty() ? 0 : kRtpWordSize * (1 + rtpWordsFor(m_extension.size())));
}

int32_t CRtpPacket::maxPacketLength() const
{
    return m_param.maxPacketLength != 0 ? static_cast<int32_t>(m_param.maxPacketLength) : kDefaultPacketLength;
}

} // namespace Zarvo::StreamPackage
