#include "streamsvr/packetisation/ZvavFrames.h"

#include "infra/Time.h"
#include "mediabase/ByteReader.h"
#include "mediabase/Checksums.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"
#include "streamsvr/util/MediaFrame.h"

namespace Zarvo::StreamSvr {

using namespace MediaBase;

namespace {

constexpr uint8_t kMarkedSubtype = 1;

ZVAVFrameType typeOf(int frameKind)
{
    switch (frameKind) {
    case FrameKind::kKey:
    case FrameKind::kMarkedKey:
        return ZVAVFrameType::IFrame;
    case FrameKind::kPredicted:
    case FrameKind::kMarkedPredicted:
        return ZVAVFrameType::PFrame;
    case FrameKind::kBidirectional:
        return ZVAVFrameType::BFrame;
    case FrameKind::kJpeg:
        return ZVAVFrameType::Jpeg;
    case FrameKind::kAudio:
        return ZVAVFrameType::Audio;
    case FrameKind::kAssist:
        return ZVAVFrameType::Assist;
    default:
        return {};
    }
}

/// A field that is lower than the one before has wrapped, unless by so little that it is a B picture's.
int millisecondStep(uint16_t from, uint16_t to)
{
    constexpr int kLongestStepBack = 2000;
    const uint16_t back = from - to;
    return back <= kLongestStepBack ? -back : static_cast<uint16_t>(to - from);
}

} // namespace

std::optional<size_t> zvavHeaderSize(ByteView data)
{
    const auto header = parseZVAVHeader(data);
    return header ? std::optional(header->bodyOffset()) : std::nullopt;
}

std::optional<ByteView> zvavPayload(ByteView frame)
{
    if (!startsWith(frame, kZVAVMagic))
        return frame;
    const auto offset = zvavHeaderSize(frame);
    if (!offset || frame.size() < *offset + kZVAVTrailerSize)
        return std::nullopt;
    return frame.subspan(*offset, frame.size() - *offset - kZVAVTrailerSize);
}

std::optional<uint8_t> assistSubtype(ByteView frame)
{
    const auto header = parseZVAVHeader(frame);
    if (header && header->type == ZVAVFrameType::Assist)
        return header->subtype;

    if (header)
        STREAM_LOG_STATIC(Error, "this is not assist frame!\n");
    else if (frame.size() < kZVAVMagic.size())
        STREAM_LOG_STATIC(Error, "param is error!\n");
    else
        STREAM_LOG_STATIC(Error, "this is not ZVAV frame! hdr: %c, %c, %c, %c\n", frame[0], frame[1], frame[2],
                          frame[3]);
    return std::nullopt;
}

void ZVAVClock::stamp(const ZVAVFrameHeader& header, CMediaFrame& frame)
{
    const ZVAVDateTime local = ZVAVDateTime::unpack(header.dateTime);
    const uint64_t seconds =
        Infra::CTime(local.year, local.month, local.day, local.hour, local.minute, local.second).makeTime();
    m_timeMs =
        m_timeMs ? *m_timeMs + millisecondStep(m_lastField, header.timestamp) : seconds * 1000 + header.timestamp;
    m_lastField = header.timestamp;
    frame.setTimestamp(*m_timeMs);
    frame.setUtcTime(static_cast<double>(seconds));
}

void ZVAVFrameBuilder::setType(int frameKind)
{
    m_header.type = typeOf(frameKind);
    m_header.subtype = FrameKind::isMarked(frameKind) ? kMarkedSubtype : 0;
}

void ZVAVFrameBuilder::setDateTime(uint64_t utcSeconds)
{
    const Infra::CTime local(utcSeconds);
    m_header.dateTime = ZVAVDateTime{local.year, local.month, local.day, local.hour, local.minute, local.second}.pack();
}

void ZVAVFrameBuilder::setResolution(int width, int height)
{
    m_width = static_cast<uint16_t>(width);
    m_height = static_cast<uint16_t>(height);
}

void ZVAVFrameBuilder::setAudio(uint8_t channels, uint8_t sampleRateCode)
{
    m_channels = channels;
    m_sampleRateCode = sampleRateCode;
}

ZVAVFrameBuilder::Layout ZVAVFrameBuilder::layout(size_t payloadLength)
{
    // The size of the records does not depend on the body, so a trial without one measures it.
    std::array<uint8_t, kZVAVMaxExtensionSize> records{};
    ByteWriter trial(records);
    writeExtensions(trial, {});

    m_payloadLength = payloadLength;
    m_header.extensionLength = static_cast<uint8_t>(trial.position());
    m_header.totalLength = static_cast<uint32_t>(m_header.bodyOffset() + payloadLength + kZVAVTrailerSize);
    return {m_header.bodyOffset(), m_header.totalLength};
}

size_t ZVAVFrameBuilder::write(MutableByteView frame) const
{
    ByteWriter head(frame);
    writeZVAVHeader(head, m_header);
    writeExtensions(head, frame.subspan(m_header.bodyOffset(), m_payloadLength));
    ByteWriter tail(frame.last(kZVAVTrailerSize));
    writeZVAVTrailer(tail, m_header.totalLength);
    return head.position();
}

void ZVAVFrameBuilder::writeExtensions(ByteWriter& out, ByteView payload) const
{
    if (m_header.isKeyPicture()) {
        writeZVAVVideoFormat(out, m_codec, m_frameRate);
        writeZVAVPictureSize(out, m_width, m_height, m_scanFlag);
    } else if (m_header.type == ZVAVFrameType::Audio) {
        writeZVAVAudioFormat(out, m_channels, m_codec, m_sampleRateCode);
        out.u8(static_cast<uint8_t>(ZVAVTag::AudioChannel));
        out.bytes(m_audioExtra);
        out.u8(0);
    }
    if (!m_omitChecksum) {
        out.u8(static_cast<uint8_t>(ZVAVTag::Verification));
        out.le32(wordSum(payload));
        out.fill(3);
    }
}

} // namespace Zarvo::StreamSvr
