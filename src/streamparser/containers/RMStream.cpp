#include "streamparser/containers/RMStream.h"

#include "mediabase/ByteReader.h"
#include "streamparser/core/Words.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

constexpr size_t kChunkHeaderSize = 10;
constexpr size_t kDataHeaderSize = 18;
constexpr size_t kPacketHeaderSize = 12;

enum class Fragment : uint8_t { Partial = 0, Whole = 1, Last = 2, Packed = 3 };

/// 14 bits in two bytes, or 30 in four.
uint32_t readVariableNumber(ByteReader& in)
{
    constexpr uint32_t kShortForm = 0x4000;

    const uint32_t first = in.be16();
    const uint32_t value = first & (kShortForm - 1);
    return first & kShortForm ? value : value << 16 | in.be16();
}

} // namespace

Result CRMStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    m_copies.clear();
    size_t pos = m_position.resume();
    while (const auto step = m_inData ? readPacket(window.from(pos), sink) : readChunk(window.from(pos)))
        pos += *step;
    return m_position.suspend(window, pos);
}

std::optional<size_t> CRMStream::readChunk(ByteView bytes)
{
    ByteReader in(bytes);
    const uint32_t id = in.be32();
    const size_t size = std::max<size_t>(in.be32(), kChunkHeaderSize);
    const uint16_t version = in.be16();
    if (!in.ok())
        return std::nullopt;

    switch (id) {
    case fourCc(".RMF"):
        return version == 1 ? size : kChunkHeaderSize;
    case fourCc("PROP"):
        return version == 0 ? size : kChunkHeaderSize;
    case fourCc("MDPR"):
        if (version != 0 || size > kMaxUnfinishedBytes)
            return kChunkHeaderSize;
        if (bytes.size() < size)
            return std::nullopt;
        m_formats.readMediaProperties(in.bytes(size - kChunkHeaderSize));
        return size;
    case fourCc("CONT"):
    case fourCc("INDX"):
        return size;
    case fourCc("DATA"):
        m_inData = true;
        return kDataHeaderSize;
    default:
        return 1;
    }
}

std::optional<size_t> CRMStream::readPacket(ByteView bytes, IFrameCallBack& sink)
{
    constexpr uint16_t kVideoStream = 0;
    constexpr uint16_t kAudioStream = 1;
    constexpr uint8_t kKeyFrame = 0x02;

    ByteReader in(bytes);
    const uint16_t version = in.be16();
    const size_t length = std::max<size_t>(in.be16(), kPacketHeaderSize);
    const uint16_t stream = in.be16();
    const uint32_t timestamp = in.be32();
    in.skip(1);
    const uint8_t flags = in.u8();
    const ByteView data = in.bytes(length - kPacketHeaderSize);
    if (!in.ok())
        return std::nullopt;
    if (version != 0 || data.empty() || (stream != kVideoStream && stream != kAudioStream))
        return length;

    if (auto frame = stream == kVideoStream ? readVideo(data, flags & kKeyFrame) : readAudio(data)) {
        frame->streamType = StreamType::RealMedia;
        frame->timestamp = int32_t(timestamp);
        sink.onFrame(*frame);
    }
    return length;
}

std::optional<ParserFrameInfo> CRMStream::readVideo(ByteView data, bool key)
{
    ByteReader in(data);
    const auto fragment = Fragment(in.u8() >> 6);
    if (fragment != Fragment::Packed)
        in.skip(1); // the fragment's number
    size_t frameSize = in.remaining();
    if (fragment == Fragment::Whole) {
        m_picture.clear();
    } else {
        frameSize = readVariableNumber(in);
        readVariableNumber(in); // offset
        in.skip(1);             // the picture's number
    }
    m_picture.append(in.rest());
    if (!in.ok() || fragment == Fragment::Partial)
        return std::nullopt;

    ParserFrameInfo frame = m_formats.video;
    frame.setFrameAndPayload(m_copies.adopt(m_picture.take()));
    if (!frame.payload)
        return std::nullopt;
    frame.frameType = FrameType::Video;
    frame.frameSubType = key ? FrameSubType::I : FrameSubType::P;
    frame.frameStatus = frame.payloadBytes().size() == frameSize ? FrameStatus::Good : FrameStatus::NoFrame;
    frame.sequence = nextVideoSequence();
    applyKeyFrameProperties(frame);
    return frame;
}

ParserFrameInfo CRMStream::readAudio(ByteView data)
{
    ParserFrameInfo frame = m_formats.audio;
    frame.frameType = FrameType::Audio;
    // AC-3 ("dnet") comes with the bytes of each pair swapped, its sync word read as 77 0B: decoders take it the
    // other way round.
    constexpr uint8_t kSwappedSync[] = {0x77, 0x0B};
    if (frame.encodeType == EncodeType::Ac3 && data.size() >= 2 && std::ranges::equal(data.first(2), kSwappedSync)) {
        Bytes swapped = copyOf(data);
        for (size_t at = 0; at + 1 < swapped.size(); at += 2)
            std::swap(swapped[at], swapped[at + 1]);
        data = m_copies.adopt(std::move(swapped));
    }
    frame.setFrameAndPayload(data);
    frame.codecData = m_formats.audioCodecData.data();
    frame.codecDataLength = int32_t(m_formats.audioCodecData.size());
    frame.sequence = nextAudioSequence();
    return frame;
}

} // namespace Zarvo::StreamParser
