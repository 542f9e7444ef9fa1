#include "streampackage/flv/FlvTags.h"

#include <bit>

namespace Zarvo::StreamPackage {

namespace {

constexpr auto kAvcCodecId = static_cast<uint8_t>(MediaBase::FlvVideoCodec::Avc);
constexpr auto kPcmCodecId = static_cast<uint8_t>(MediaBase::FlvSoundFormat::PcmLittleEndian);

enum class AmfType : uint8_t { Number = 0, Boolean = 1, String = 2, EcmaArray = 8, ObjectEnd = 9 };

void writeAmfType(ByteWriter& out, AmfType type)
{
    out.u8(static_cast<uint8_t>(type));
}

void writeAmfText(ByteWriter& out, std::string_view text)
{
    out.be16(static_cast<uint16_t>(text.size()));
    out.text(text);
}

void writeMetadata(ByteWriter& out, const FlvMetadata& metadata)
{
    // Readers go by the end mark; the count is only a hint.
    constexpr uint32_t kStatedCount = 13;
    const auto number = [&](std::string_view name, double value) {
        writeAmfText(out, name);
        writeAmfType(out, AmfType::Number);
        out.be64(std::bit_cast<uint64_t>(value));
    };

    const CFlvTag tag(out, FlvTagType::Script, 0);
    writeAmfType(out, AmfType::String);
    writeAmfText(out, "onMetaData");
    writeAmfType(out, AmfType::EcmaArray);
    out.be32(kStatedCount);
    number("duration", metadata.duration);
    number("width", metadata.width);
    number("height", metadata.height);
    number("videodatarate", 0);
    number("framerate", metadata.frameRate);
    number("videocodecid", kAvcCodecId);
    number("audiodatarate", 0);
    number("audiosamplerate", metadata.audioSampleRate);
    number("audiosamplesize", metadata.audioSampleSize);
    writeAmfText(out, "stereo");
    writeAmfType(out, AmfType::Boolean);
    out.u8(metadata.stereo);
    number("audiocodecid", metadata.hasAudio ? kPcmCodecId : 0);
    number("filesize", metadata.fileSize);
    writeAmfText(out, "");
    writeAmfType(out, AmfType::ObjectEnd);
}

} // namespace

CFlvTag::CFlvTag(ByteWriter& out, FlvTagType type, uint32_t timeMs) : m_out(out), m_start(out.position())
{
    out.u8(static_cast<uint8_t>(type));
    out.be24(0); // DataSize
    out.be24(timeMs);
    out.u8(static_cast<uint8_t>(timeMs >> 24));
    out.be24(0); // StreamID
}

CFlvTag::~CFlvTag()
{
    const auto size = static_cast<uint32_t>(m_out.position() - m_start);
    m_out.at(m_start + 1).be24(size - MediaBase::kFlvTagHeaderSize);
    m_out.be32(size); // PreviousTagSize
}

void writeFlvStart(ByteWriter& out, const FlvMetadata& metadata, bool announcesAudio)
{
    constexpr uint8_t kHasVideo = 0x01;
    constexpr uint8_t kHasAudio = 0x04;
    constexpr uint32_t kDataOffset = 9;

    out.text("FLV");
    out.u8(1); // Version
    out.u8(kHasVideo | (announcesAudio ? kHasAudio : 0));
    out.be32(kDataOffset);
    out.be32(0); // PreviousTagSize0
    writeMetadata(out, metadata);
}

void writeAvcTagHeader(ByteWriter& out, bool keyFrame, FlvPacketType type, int32_t compositionMs)
{
    constexpr uint32_t kLow24Bits = 0xFFFFFF;
    const uint8_t pictureType = keyFrame ? MediaBase::kFlvKeyPicture : MediaBase::kFlvInterPicture;
    out.u8(static_cast<uint8_t>(pictureType << 4 | kAvcCodecId));
    out.u8(static_cast<uint8_t>(type));
    out.be24(static_cast<uint32_t>(compositionMs) & kLow24Bits); // CompositionTime, signed
}

void writePcmTagHeader(ByteWriter& out, uint32_t sampleRate, uint32_t bitsPerSample, bool stereo)
{
    const auto* rate = std::ranges::find(kFlvSampleRates, sampleRate);
    const ptrdiff_t rateIndex = rate != std::end(kFlvSampleRates) ? rate - kFlvSampleRates : 0;
    out.u8(static_cast<uint8_t>(kPcmCodecId << 4 | rateIndex << 2 | (bitsPerSample == 16) << 1 | stereo));
}

} // namespace Zarvo::StreamPackage
