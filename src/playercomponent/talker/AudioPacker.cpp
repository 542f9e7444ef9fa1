#include "playercomponent/talker/AudioPacker.h"

#include "mediabase/Zvav.h"

namespace Zarvo::QMCommon {

using namespace MediaBase;

namespace {

constexpr uint8_t kAudioFormatRecordSize = 4;

uint8_t sampleRateCode(int sampleRate)
{
    constexpr uint8_t kCodeOf8000 = 2;
    constexpr uint8_t kCodeOf48000 = 9;
    const uint8_t code = zvavSampleRateIndex(sampleRate).value_or(kCodeOf8000);
    return code > kCodeOf8000 && code <= kCodeOf48000 ? code : kCodeOf8000;
}

uint8_t oldAudioCode(TalkEncodeType type)
{
    switch (type) {
    case TalkEncodeType::Pcm8:
        return 7;
    case TalkEncodeType::G711A:
        return 14;
    case TalkEncodeType::G711U:
        return 10;
    default:
        return 12;
    }
}

} // namespace

ByteView OldPacker::pack(MutableByteView buffer, size_t bodyLength, const TalkAudioFormat& format, bool /*special*/)
{
    constexpr uint32_t kAudioStartCode = 0x000001F0;
    if (headerSize() + bodyLength > buffer.size())
        return {};
    ByteWriter out(buffer);
    out.be32(kAudioStartCode);
    out.u8(oldAudioCode(format.encodeType));
    out.u8(sampleRateCode(format.sampleRate));
    out.le16(static_cast<uint16_t>(bodyLength));
    return buffer.first(headerSize() + bodyLength);
}

size_t ZVAVAudioPacker::headerSize() const
{
    return kZVAVHeaderSize + kAudioFormatRecordSize;
}

ByteView ZVAVAudioPacker::pack(MutableByteView buffer, size_t bodyLength, const TalkAudioFormat& format, bool special)
{
    constexpr uint8_t kTalkMessageSubtype = 3;
    const auto totalLength = static_cast<uint32_t>(headerSize() + bodyLength + kZVAVTrailerSize);
    if (totalLength > buffer.size())
        return {};

    // Reckoned at the captured depth even for G.711, so that clock runs at half speed. Devices may rely on it.
    if (const int64_t bytesPerSecond = int64_t{format.sampleRate} * format.sampleDepth / 8; bytesPerSecond > 0)
        m_timestamp += static_cast<uint16_t>(bodyLength * 1000 / bytesPerSecond);

    ByteWriter head(buffer);
    writeZVAVHeader(head, {.type = special ? ZVAVFrameType::Assist : ZVAVFrameType::Audio,
                           .subtype = special ? kTalkMessageSubtype : uint8_t{0},
                           .sequence = m_sequence++,
                           .totalLength = totalLength,
                           .timestamp = m_timestamp,
                           .extensionLength = kAudioFormatRecordSize});
    writeZVAVAudioFormat(head, 1, static_cast<uint8_t>(format.encodeType), sampleRateCode(format.sampleRate));
    ByteWriter tail(buffer.subspan(headerSize() + bodyLength));
    writeZVAVTrailer(tail, totalLength);
    return buffer.first(totalLength);
}

} // namespace Zarvo::QMCommon
