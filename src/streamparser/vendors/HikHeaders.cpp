#include "streamparser/vendors/HikHeaders.h"

#include "mediabase/ByteReader.h"

#include <iterator>

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

/// The format adds this to its counts and codes.
constexpr uint32_t kBias = 0x1000;

constexpr uint32_t kVideoGroup = 0x1000;
constexpr uint32_t kAudioGroup = 0x1001;
constexpr uint32_t kSizeFromFileHeaderTag = 0x20020302;
constexpr uint16_t kPal = 0x1001;
constexpr uint16_t kNtsc = 0x1002;

struct StandardSize {
    uint32_t width;
    uint32_t palHeight; ///< 0 where the size does not exist.
    uint32_t ntscHeight;
};

constexpr uint32_t kFirstSizeCode = 0x1001;
constexpr StandardSize kStandardSizes[] = {{352, 288, 240}, {176, 144, 128}, {704, 576, 480}, {704, 288, 240},
                                           {96, 80, 64},    {320, 0, 240},   {160, 0, 128},   {528, 384, 320}};

std::optional<HikPictureSize> resolveSize(uint32_t code, const HikSizeSettings& settings)
{
    if (settings.formatTag == kSizeFromFileHeaderTag)
        code = settings.sizeCode;
    if (code - kFirstSizeCode >= std::size(kStandardSizes))
        return HikPictureSize{code & 0xFFFF, code >> 16};

    const StandardSize& size = kStandardSizes[code - kFirstSizeCode];
    if (settings.videoStandard == kPal && size.palHeight != 0)
        return HikPictureSize{size.width, size.palHeight};
    if (settings.videoStandard == kNtsc)
        return HikPictureSize{size.width, size.ntscHeight};
    return std::nullopt;
}

bool isKnownGroupMode(uint32_t mode)
{
    return (mode >= 0x1001 && mode <= 0x1007) || (mode >= 0x2001 && mode <= 0x3001);
}

std::optional<HikBlockKind> blockKind(uint16_t type)
{
    switch (type) {
    case 0x1001:
    case 0x1002:
        return HikBlockKind::Audio;
    case 0x1003:
        return HikBlockKind::IFrame;
    case 0x1004:
        return HikBlockKind::PFrame;
    case 0x1005:
        return HikBlockKind::BFrame;
    case 0x2001:
    case 0x2002:
    case 0x3001:
    case 0x3002:
    case 0x3003:
        return HikBlockKind::Data;
    default:
        return std::nullopt;
    }
}

uint32_t maxBlockLength(HikBlockKind kind, HikPictureSize picture)
{
    constexpr uint32_t kMaxAudioLength = 1024;
    constexpr uint32_t kMaxDataLength = 5120;
    if (kind == HikBlockKind::Audio)
        return kMaxAudioLength;
    return kind == HikBlockKind::Data ? kMaxDataLength : picture.width * picture.height * 3 / 2;
}

EncodeType videoCodecOf(uint32_t code)
{
    switch (code) {
    case 2:
        return EncodeType::Mpeg2;
    case 3:
        return EncodeType::Mpeg4;
    case 4:
        return EncodeType::Jpeg;
    default:
        return EncodeType::PrivateVideo;
    }
}

struct AudioCodec {
    uint16_t code;
    EncodeType type;
    int32_t bitRate = 0;
};

constexpr AudioCodec kAudioCodecs[] = {
    {0x1000, EncodeType::MsAdpcm},      {0x1001, EncodeType::MsAdpcm},      {0x1002, EncodeType::G729},
    {0x1011, EncodeType::G7221, 16000}, {0x1012, EncodeType::G7221, 24000}, {0x1013, EncodeType::G7221, 32000},
    {0x2000, EncodeType::Mp3},          {0x3000, EncodeType{15}},           {0x7110, EncodeType::G711U},
    {0x7111, EncodeType::G711A},        {0x7231, EncodeType::G723},         {0x7290, EncodeType::G729},
};

void setAudioCodec(uint16_t code, HikAudioFormat& audio)
{
    if (const auto codec = std::ranges::find(kAudioCodecs, code, &AudioCodec::code); codec != std::end(kAudioCodecs)) {
        audio.codec = codec->type;
        audio.bitRate = codec->bitRate;
    }
}

} // namespace

void HikAudioFormat::describe(ParserFrameInfo& frame) const
{
    frame.frameType = FrameType::Audio;
    frame.encodeType = codec;
    frame.channels = channels;
    frame.bitsPerSample = bitsPerSample;
    frame.sampleRate = sampleRate;
    frame.audioBitRate = bitRate;
}

HikFileHeader parseHikFileHeader(ByteView bytes)
{
    ByteReader in(bytes);
    HikFileHeader file;
    in.skip(8);
    file.sizes.formatTag = in.le32();
    in.skip(6);
    // One field serves as both.
    file.sizes.videoStandard = in.le16();
    file.videoCodec = videoCodecOf(file.sizes.videoStandard - kBias);
    file.audio.channels = int32_t(in.le16() - kBias);
    file.audio.bitsPerSample = in.le16();
    file.audio.sampleRate = int32_t(in.le32());
    file.sizes.sizeCode = in.le32();
    setAudioCodec(in.le16(), file.audio);
    return file;
}

HikFileHeader parseHikMediaHeader(ByteView bytes)
{
    ByteReader in(bytes);
    HikFileHeader file;
    in.skip(10);
    file.videoCodec = videoCodecOf(in.le16());
    setAudioCodec(in.le16(), file.audio);
    file.audio.channels = in.u8();
    file.audio.bitsPerSample = in.u8();
    file.audio.sampleRate = int32_t(in.le32());
    file.audio.bitRate = int32_t(in.le32());
    return file;
}

std::optional<HikGroupHeader> parseHikGroupHeader(ByteView bytes, const HikSizeSettings& settings)
{
    constexpr uint32_t kMaxVideoBlocks = 3;
    constexpr uint32_t kMaxAudioBlocks = 6;

    ByteReader in(bytes);
    HikGroupHeader group;
    if (in.le32() != 1)
        return std::nullopt;
    in.skip(8);
    const uint32_t type = in.le32();
    group.blockCount = in.le32() - kBias;
    const uint32_t sizeCode = in.le32();
    const uint32_t mode = in.le32();
    group.frameRate = int32_t(in.le32() - kBias);
    in.skip(12);
    group.packedDateTime = in.le32();
    if (!in.ok() || !isKnownGroupMode(mode))
        return std::nullopt;

    if (type == kAudioGroup && group.blockCount <= kMaxAudioBlocks)
        return group;
    group.pictureSize = resolveSize(sizeCode, settings);
    if (type == kVideoGroup && group.blockCount <= kMaxVideoBlocks && group.pictureSize)
        return group;
    return std::nullopt;
}

std::optional<HikBlockHeader> parseHikBlockHeader(ByteView bytes, HikPictureSize picture)
{
    constexpr uint32_t kProgressiveFlag = 0x20;

    ByteReader in(bytes);
    const auto kind = blockKind(in.le16());
    in.skip(6);
    const uint32_t flags = in.le32();
    in.skip(4);
    const uint32_t length = in.le32();
    if (!in.ok() || !kind || length > maxBlockLength(*kind, picture))
        return std::nullopt;
    return HikBlockHeader{*kind, (flags & kProgressiveFlag) != 0, length};
}

} // namespace Zarvo::StreamParser
