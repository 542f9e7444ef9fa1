/*
 * Turns media frames into framed RTP packets in two passes. The first moves the medium's clock and
 * cuts the frame into m_payloads, views into the caller's bytes with a few header bytes each, and
 * adds up the framed size. The second writes the packets into one block of that size and hands
 * them to output. Both passes reckon with the same prefix, extension and packet length, so these
 * must not change in between. Sequence numbers advance only in the second, so a refused frame
 * leaves no gap in them.
 */
#include "streampackage/rtp/RtpPacket.h"

#include "infra/Packet.h"
#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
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

/// RFC 3640, AAC-hbr: a 16-bit AU-headers-length, then one AU header of a 13-bit size and a 3-bit index.
constexpr uint16_t kAuHeaderBits = 16;
constexpr unsigned kAuIndexBits = 3;
constexpr size_t kAuHeaderSectionSize = 4;

constexpr uint8_t kPcmu = 0; // RFC 3551
constexpr uint8_t kPcma = 8;
constexpr uint8_t kFirstDynamicType = 96;
constexpr uint8_t kLastDynamicType = 127;

/// Sound has an SSRC of its own, distinct from that of the video whatever the caller chose.
constexpr uint32_t kAudioSsrcBit = 0x80000000;

size_t prefixSizeOf(const PackageRtpParam& param)
{
    // Only the low byte counts as the length: 0x0105 gives 5.
    return param.customDataLength & 0xFF;
}

/// The samples in each channel of one frame of sound; 0 where its codec does not say.
uint64_t samplesIn(const PackageFrameInfo& frame)
{
    const ByteView data = frame.payload();
    const uint64_t channels = std::max<uint32_t>(frame.channels, 1);
    switch (frame.encodeType) {
    case EncodeType::Aac:
        return MediaBase::kAacSamplesPerFrame * MediaBase::adtsAccessUnits(data).size();
    case EncodeType::MpegAudio:
    case EncodeType::Mp3:
        if (const auto header = MediaBase::parseMpegAudioHeader(data))
            return header->samples;
        return 0;
    case EncodeType::G711A:
    case EncodeType::G711U:
    case EncodeType::Pcm8:
        return data.size() / channels;
    case EncodeType::Pcm16:
        return data.size() / (2 * channels);
    default:
        // Four-bit mono sound of 160 bytes gives 160 * 8 / 4 = 320 samples.
        return frame.bitsPerSample != 0 ? data.size() * 8 / (frame.bitsPerSample * channels) : 0;
    }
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
    // The block may be larger than the frame needs; emit gets exactly the computed size, because
    // it may output its whole room at once.
    const MutableByteView room = size > 0 ? m_buffer.reserve(std::max(size, kBufferSize)) : MutableByteView();
    if (room.empty())
        return kFailed;
    emit(frame, room.first(size));
    return kOk;
}

// The packets are built straight in the packet's own memory, and emit passes the same bytes to
// output as well.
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
    // The customData pointer stored here is not read again, since the bytes are copied below. A
    // new timestamp reaches only a clock that has not started yet.
    m_param = param;
    // Setting back the number that was read changes nothing; a new one starts both media's sequences there.
    if (const auto last = static_cast<uint16_t>(param.sequenceNumber - 1); last != m_lastSequenceNumber) {
        m_lastSequenceNumber = last;
        m_lastAudioSequenceNumber = last;
    }
    // A null pointer keeps the earlier prefix, and the pointer that GetRtpParam gave out needs no
    // copy.
    if (param.customData && param.customData != m_prefix.data())
        m_prefix = copyOf({param.customData, prefixSizeOf(param)});
}

void CRtpPacket::GetRtpParam(PackageRtpParam& param) const
{
    // The argument is also a question: a non-null customData asks for the prefix. It is copied
    // first because the next line overwrites it. The pointer given back is into m_prefix and holds
    // until another prefix is set.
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
    // The clock moves before the cutting, so a frame of a known type that cannot be cut has still
    // taken its time.
    if (frame.payload().empty() || !advanceClock(frame) || !cutFrame(frame))
        return 0;
    size_t size = 0;
    for (const Payload& payload : m_payloads)
        size += framingSize() + headerSize() + payload.size();
    // A frame that yielded no payloads has size 0 too and so counts as refused.
    return size <= kMaxFramedSize ? size : 0;
}

bool CRtpPacket::advanceClock(const PackageFrameInfo& frame)
{
    const bool isAudio = frame.frameType == FrameType::Audio;
    if (!isAudio && frame.frameType != FrameType::Video && frame.frameType != FrameType::Data)
        return false;

    Clock& clock = clockOf(frame);
    if (!clock.started) {
        clock.started = true;
        // The caller's initial time stamp is read once for each medium, at its first frame.
        clock.base = m_param.timestamp;
        clock.timestamp = clock.base;
    }
    const uint32_t rate = clockRateOf(frame);
    if (frame.presentationTime >= 0) {
        // On the source's clock of 90 kHz, which both media share.
        const int64_t origin = m_firstPresentationTime.value_or(frame.presentationTime);
        // The first time seen in either medium is the origin of both. If video starts at 90000 and
        // sound at 99000, sound at 8 kHz begins 9000 * 8000 / 90000 = 800 ticks after its base.
        m_firstPresentationTime = origin;
        // Wide enough for any distance of two times at any rate; the time stamp keeps its low 32 bits.
        const __int128 ticks =
            static_cast<__int128>(frame.presentationTime - origin) * rate / MediaBase::kVideoClockRate;
        clock.timestamp = clock.base + static_cast<uint32_t>(ticks);
    } else if (clock.hasTimes || frame.timestamp != 0) {
        // Once some frame had a time, a 0 is a time as well, since the 16-bit milliseconds pass
        // through 0 when they wrap.
        followTimes(clock, frame, rate);
    } else {
        count(clock, frame, rate);
    }
    return true;
}

void CRtpPacket::followTimes(Clock& clock, const PackageFrameInfo& frame, uint32_t rate)
{
    clock.hasTimes = true;
    // Pictures in decoding order may step back: a step of more than half the 16 bits is one back.
    const auto elapsedMs = static_cast<int16_t>(frame.timestamp - clock.previousTime.value_or(frame.timestamp));
    // The first timed frame steps by 0. After 65530 a time of 10 is a step of 16 ms, and after 80
    // a time of 40 is a step of -40 ms.
    clock.previousTime = frame.timestamp;
    const int64_t scaled = int64_t{elapsedMs} * rate + clock.remainder;
    // Division truncates towards zero, so a negative rest takes one tick more and the remainder
    // stays within 0 to 999. One millisecond back at 11025 Hz is -11025: -12 ticks and a remainder
    // of 975.
    const int64_t ticks = scaled / 1000 - (scaled % 1000 < 0 ? 1 : 0);
    clock.remainder = scaled - ticks * 1000;
    clock.timestamp += static_cast<uint32_t>(ticks);
}

/// Without times, a frame begins where the frames before it end.
void CRtpPacket::count(Clock& clock, const PackageFrameInfo& frame, uint32_t rate)
{
    // This is 0 here, so the first frame with a time steps on from 0 by its whole millisecond
    // value.
    clock.previousTime = frame.timestamp;
    clock.timestamp = clock.base + static_cast<uint32_t>(clock.counted);
    if (frame.frameType == FrameType::Video) {
        clock.counted += frame.frameDurationOrDefault();
    } else if (frame.frameType == FrameType::Audio && frame.sampleRate != 0) {
        // The rest is carried so that rounding does not add up. At 44100 Hz with a 90 kHz clock,
        // 1024 samples are 2089 ticks with 35100 left over, and the next 1024 are 2090.
        clock.countedRemainder += samplesIn(frame) * rate;
        clock.counted += clock.countedRemainder / frame.sampleRate;
        clock.countedRemainder %= frame.sampleRate;
    }
}

/// 90 kHz for pictures and data; for sound the rate that the caller set, else its sampling rate (RFC 3551, 3640).
uint32_t CRtpPacket::clockRateOf(const PackageFrameInfo& frame) const
{
    if (frame.frameType != FrameType::Audio)
        return MediaBase::kVideoClockRate;
    return m_param.audioSample != 0 ? m_param.audioSample : frame.sampleRate;
}

bool CRtpPacket::cutFrame(const PackageFrameInfo& frame)
{
    // The caller's limit covers the prefix and length field too, while the 16-bit length caps the
    // rest. Signed arithmetic lets a limit below the framing go negative and be refused instead of
    // wrapping. With the default of 1000 and no prefix or extension, 998 bytes remain, of which
    // 986 are payload.
    const int64_t packetSize = std::min<int64_t>(maxPacketLength() - static_cast<int64_t>(framingSize()), UINT16_MAX);
    if (packetSize <= static_cast<int64_t>(headerSize()))
        return false;
    const size_t room = static_cast<size_t>(packetSize) - headerSize();
    const ByteView data = frame.payload();

    const EncodeType codec = frame.encodeType;
    if (frame.frameType == FrameType::Audio && codec == EncodeType::Aac)
        return cutAacFrame(frame, room);
    if (frame.frameType == FrameType::Audio) {
        cutSound(frame, room);
        return true;
    }
    if (frame.frameType != FrameType::Video || codec == EncodeType::Mpeg4 || codec == EncodeType::Jpeg) {
        cutPlainly(data, room);
        return true;
    }
    if (!StreamParser::isH264(codec))
        return false;
    // Without a start code the whole payload is taken as one NAL unit.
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
    // The room must not be 0, or the loop would not end; the callers check that. With a room of
    // 986, 2000 bytes become 986, 986 and 28.
    for (size_t at = 0; at < data.size(); at += room)
        m_payloads.push_back({data.subspan(at, std::min(room, data.size() - at))});
}

/// Where a frame of samples spreads over packets, each one is stamped with the time of its first sample (RFC 3551).
void CRtpPacket::cutSound(const PackageFrameInfo& frame, size_t room)
{
    const uint64_t bytes = frame.payload().size();
    const uint64_t samples = samplesIn(frame);
    const bool countsBytes = bytes % std::max<uint64_t>(samples, 1) == 0 && frame.sampleRate != 0 &&
                             (frame.encodeType == EncodeType::G711A || frame.encodeType == EncodeType::G711U ||
                              frame.encodeType == EncodeType::Pcm8 || frame.encodeType == EncodeType::Pcm16);
    const size_t first = m_payloads.size();
    cutPlainly(frame.payload(), room);
    // Pieces whose bytes do not map evenly to samples all keep the frame's own time stamp.
    if (!countsBytes || samples == 0)
        return;
    const uint64_t bytesPerSample = bytes / samples;
    const uint32_t rate = clockRateOf(frame);
    uint64_t before = 0;
    for (Payload& piece : std::span(m_payloads).subspan(first)) {
        // For 2000 bytes of mono G.711 at 8 kHz, cut at 986, the offsets are 0, 986 and 1972
        // ticks.
        piece.timeOffset = static_cast<uint32_t>(before / bytesPerSample * rate / frame.sampleRate);
        before += piece.data.size();
    }
}

/// Each access unit without its ADTS header, in packets of its own behind an AU header that states its whole size, and
/// at its own time.
bool CRtpPacket::cutAacFrame(const PackageFrameInfo& frame, size_t room)
{
    if (room <= kAuHeaderSectionSize)
        return false;
    const uint32_t rate = clockRateOf(frame);
    uint64_t samples = 0;
    for (const ByteView unit : MediaBase::adtsAccessUnits(frame.payload())) {
        // The size field has 13 bits, so a unit of 8192 bytes or more cannot be stated.
        if (unit.empty() || unit.size() >= size_t{1} << (kAuHeaderBits - kAuIndexBits))
            return false;
        const size_t first = m_payloads.size();
        cutPlainly(unit, room - kAuHeaderSectionSize);
        // The index stays 0. A unit of 200 bytes gives 1600, or 0x0640, so its header section is
        // 00 10 06 40.
        const auto sizeAndIndex = static_cast<uint16_t>(unit.size() << kAuIndexBits);
        const auto offset = frame.sampleRate != 0 ? static_cast<uint32_t>(samples * rate / frame.sampleRate) : 0;
        for (Payload& piece : std::span(m_payloads).subspan(first)) {
            piece.header = {0, kAuHeaderBits, static_cast<uint8_t>(sizeAndIndex >> 8),
                            static_cast<uint8_t>(sizeAndIndex)};
            piece.headerSize = kAuHeaderSectionSize;
            piece.timeOffset = offset;
        }
        // Set for each unit, because writeHeader by itself marks only the last packet of the
        // frame.
        m_payloads.back().marker = true;
        samples += MediaBase::kAacSamplesPerFrame;
    }
    return true;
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
    // The unit's first byte is left out, as the two fragment header bytes carry its fields. A unit
    // longer than the room always gives at least two fragments here, so start and end fall on
    // different ones.
    cutPlainly(unit.subspan(1), room - kFragmentHeaderSize);
    const uint8_t indicator = MediaBase::h264FuIndicator(unit.front());
    for (Payload& fragment : std::span(m_payloads).subspan(first)) {
        // An IDR unit that begins with 0x65 gets the indicator 0x7C and type 5, which becomes 0x85
        // in the first fragment and 0x45 in the last.
        fragment.header = {indicator, MediaBase::h264NalType(unit.front())};
        fragment.headerSize = kFragmentHeaderSize;
    }
    m_payloads[first].header[1] |= MediaBase::kFuStart;
    m_payloads.back().header[1] |= MediaBase::kFuEnd;
    return true;
}

void CRtpPacket::emit(const PackageFrameInfo& frame, MutableByteView room)
{
    ByteWriter out(room);
    for (const Payload& payload : m_payloads) {
        out.bytes(m_prefix);
        // The length counts the RTP header and payload, but neither the prefix nor itself.
        out.be16(static_cast<uint16_t>(headerSize() + payload.size()));
        writeHeader(out, frame, payload);
        out.bytes(payload.headerBytes());
        out.bytes(payload.data);
    }

    if (m_param.allOutputFlag == 1) {
        output(room);
        return;
    }
    // Taken before the first callback, which may change the parameters.
    const size_t overhead = framingSize() + headerSize();
    // A callback must not feed in another frame, since prepare would clear the list that this loop
    // walks.
    for (const Payload& payload : m_payloads) {
        output(room.first(overhead + payload.size()));
        room = room.subspan(overhead + payload.size());
    }
}

void CRtpPacket::writeHeader(ByteWriter& out, const PackageFrameInfo& frame, const Payload& payload)
{
    // The last packet is known by its address, so the argument must be the element of m_payloads
    // itself, not a copy.
    const bool marker = payload.marker || &payload == &m_payloads.back();
    out.u8(RtpBits::kVersion2 | (m_extension.empty() ? 0 : RtpBits::kExtension));
    out.u8((marker ? RtpBits::kMarker : 0) | payloadTypeOf(frame));
    // Incremented before use, so the member holds the number last written; call this once per
    // packet, in sending order.
    out.be16(++(frame.frameType == FrameType::Audio ? m_lastAudioSequenceNumber : m_lastSequenceNumber));
    out.be32(clockOf(frame).timestamp + payload.timeOffset);
    out.be32(ssrcOf(frame));
    if (m_extension.empty())
        return;
    // The length field counts 32-bit words without the extension's own four-byte header. Five
    // bytes take 2 words, with 3 bytes of fill.
    const size_t words = rtpWordsFor(m_extension.size());
    out.be16(0); // defined by profile
    out.be16(static_cast<uint16_t>(words));
    out.bytes(m_extension);
    out.fill(words * kRtpWordSize - m_extension.size());
}

/// Sound never goes under the video's payload type: G.711 has its static types, other sound the caller's audio payload
/// type, else the dynamic type after the video's.
uint8_t CRtpPacket::payloadTypeOf(const PackageFrameInfo& frame) const
{
    const uint8_t video = m_param.payloadType & RtpBits::kPayloadType;
    if (frame.frameType != FrameType::Audio)
        return video;
    const EncodeType codec = frame.encodeType;
    const auto audio = static_cast<uint8_t>(m_param.audioPayloadType & RtpBits::kPayloadType);
    const bool isPcm = codec == EncodeType::Pcm8 || codec == EncodeType::G711A || codec == EncodeType::Pcm16;
    if (codec == EncodeType::G711A || (isPcm && audio == kPcma))
        return kPcma;
    if (codec == EncodeType::G711U)
        return kPcmu;
    // An audio type of 0 counts as not set, and 8 is kept for A-law.
    if (audio != 0 && audio != kPcma && audio != video)
        return audio;
    // A video type of 96 gives 97, while 127 or a static type gives 96, so the result differs from
    // the video's.
    return video >= kFirstDynamicType && video < kLastDynamicType ? video + 1 : kFirstDynamicType;
}

uint32_t CRtpPacket::ssrcOf(const PackageFrameInfo& frame) const
{
    // Flipping the top bit, rather than setting it, keeps the two apart even where the caller's
    // SSRC has it set.
    return frame.frameType == FrameType::Audio ? m_param.ssrc ^ kAudioSsrcBit : m_param.ssrc;
}

CRtpPacket::Clock& CRtpPacket::clockOf(const PackageFrameInfo& frame)
{
    // Data frames share the clock of the pictures.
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
