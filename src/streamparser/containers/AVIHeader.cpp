#include "streamparser/containers/AVIHeader.h"

#include "mediabase/Pes.h"
#include "mediabase/WaveFormatTag.h"
#include "streamparser/core/Words.h"

#include <algorithm>
#include <numeric>

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

EncodeType videoCodecOf(uint32_t handler)
{
    switch (toUpperAscii(handler)) {
    case fourCc("XVID"):
    case fourCc("DIVX"):
    case fourCc("FMP4"):
    case fourCc("M4S2"):
    case fourCc("MP4V"):
    case fourCc("N264"):
        return EncodeType::Mpeg4;
    case fourCc("H264"):
    case fourCc("X264"):
        return EncodeType::H264Device;
    case fourCc("MPG2"):
        return EncodeType::Mpeg2;
    case fourCc("HEVC"):
    case fourCc("H265"):
        return EncodeType::H265;
    case fourCc("MJPG"):
    case fourCc("JPEG"):
        return EncodeType::Jpeg;
    case fourCc("MP43"):
    case fourCc("DIV3"):
        return EncodeType::Mpeg4V3;
    case fourCc("MP42"):
        return EncodeType::Mpeg4V2;
    case fourCc("WMV1"):
        return EncodeType::Wmv1;
    case fourCc("WMV2"):
        return EncodeType::Wmv2;
    default:
        return EncodeType::Unknown;
    }
}

/// `streamHeader` stands behind its type.
void readVideoStream(ByteReader streamHeader, ByteReader bitmapInfo, AviHeader& header)
{
    header.videoCodec = videoCodecOf(streamHeader.be32());
    streamHeader.skip(12); // flags, priority, language, initial frames
    const uint32_t scale = streamHeader.le32();
    const uint32_t rate = streamHeader.le32();
    header.frameRate = scale ? int32_t(rate / scale) : 0;
    header.videoScale = scale;
    header.videoRate = rate;
    if (scale != 0 && rate != 0 && rate % scale != 0)
        header.frameDuration = int32_t((uint64_t{90000} * scale + rate / 2) / rate);

    // Muxers count what follows the bitmap header in its size, or not.
    constexpr size_t kBitmapInfoSize = 40;
    bitmapInfo.skip(kWordSize); // its size
    header.width = int32_t(bitmapInfo.le32());
    header.height = int32_t(bitmapInfo.le32());
    bitmapInfo.skip(kBitmapInfoSize - 3 * kWordSize);
    header.videoHeaders = copyOf(bitmapInfo.rest());
}

/// `format` is the WAVEFORMATEX: AAC follows it with its AudioSpecificConfig.
void readAudioStream(ByteReader format, AviHeader& header)
{
    header.audio = readWaveFormat(format);
    if (codecOfFormatTag(header.audio.formatTag) != EncodeType::Aac)
        return;
    size_t extraSize = header.audio.extraSize.value_or(0);
    if (!header.audio.extraSize && format.remaining() >= 2)
        extraSize = format.le16();
    const ByteView config = format.bytes(std::min(extraSize, format.remaining()));
    header.aacConfig = MediaBase::parseAudioSpecificConfig(config);
    header.aacSpeakers = MediaBase::programConfigOfAudioSpecificConfig(config);
    if (!header.aacConfig) {
        // Without one, the format's rate and channels tell all of it for AAC-LC.
        const auto index = MediaBase::aacSamplingFrequencyIndex(int(header.audio.samplesPerSec));
        if (index)
            header.aacConfig = MediaBase::AacConfig{.samplingFrequencyIndex = *index,
                                                    .channelConfiguration = uint8_t(header.audio.channels)};
    }
}

/// `properties` is the content of a "vprp" chunk, whose frame aspect holds the display's width in its upper half and
/// its height in the lower one. A display of 16:9 from 720 by 576 pixels makes each pixel 64:45.
void readVideoProperties(ByteReader properties, AviHeader& header)
{
    properties.skip(5 * kWordSize); // format, standard, refresh rate, total width and height
    const uint32_t frameAspect = properties.le32();
    const uint64_t displayWidth = frameAspect >> 16;
    const uint64_t displayHeight = frameAspect & 0xFFFF;
    if (!properties.ok() || displayWidth == 0 || displayHeight == 0 || header.width <= 0 || header.height <= 0)
        return;
    const uint64_t width = displayWidth * uint64_t(header.height);
    const uint64_t height = displayHeight * uint64_t(header.width);
    const uint64_t common = std::gcd(width, height);
    header.pixelAspectWidth = int32_t(width / common);
    header.pixelAspectHeight = int32_t(height / common);
}

/// False unless `list`, the content of a LIST, describes a stream.
bool readStreamList(ByteReader list, AviHeader& header)
{
    list.skip(kWordSize); // "strl"
    if (list.be32() != fourCc("strh"))
        return false;
    ByteReader streamHeader = list.sub(list.le32());
    list.skip(kWordSize); // "strf"
    const size_t formatSize = list.le32();

    const uint32_t type = streamHeader.be32();
    if (type == fourCc("vids")) {
        readVideoStream(streamHeader, list.sub(std::min(formatSize, list.remaining())), header);
        // The chunks behind the format, each padded to an even size: an index, the video properties, junk.
        list.skip(std::min(formatSize % 2, list.remaining()));
        while (list.remaining() >= 2 * kWordSize) {
            const uint32_t id = list.be32();
            const size_t size = list.le32();
            const ByteReader chunk = list.sub(std::min(size, list.remaining()));
            if (id == fourCc("vprp"))
                readVideoProperties(chunk, header);
            list.skip(std::min(size % 2, list.remaining()));
        }
    } else if (type == fourCc("auds")) {
        readAudioStream(list, header);
    }
    return true;
}

} // namespace

EncodeType g726AtBits(uint64_t bits)
{
    using enum EncodeType;
    constexpr EncodeType kRates[] = {G726At16, G726At24, G726At32, G726At40};
    return bits >= 2 && bits <= 5 ? kRates[bits - 2] : Unknown;
}

EncodeType codecOfFormatTag(uint16_t formatTag)
{
    using enum EncodeType;
    constexpr std::pair<uint16_t, EncodeType> kCodecs[] = {{0x01, Pcm16},
                                                           {0x02, MsAdpcm},
                                                           {0x06, G711A},
                                                           {0x07, G711U},
                                                           {0x11, Adpcm},
                                                           {0x14, G723},
                                                           {0x40, G721},
                                                           // and under the tag of the kit's first files
                                                           {0x44, G729},
                                                           {0x83, G729},
                                                           {0x50, MpegAudio},
                                                           {0x55, Mp3},
                                                           {0x2000, Ac3},
                                                           // AAC, under the tags that muxers give it
                                                           {0xFF, Aac},
                                                           {0x1601, Aac},
                                                           {0x706D, Aac}};
    for (const auto& [tag, codec] : kCodecs) {
        if (tag == formatTag)
            return codec;
    }
    return Unknown;
}

AviHeader parseAviHeader(ByteView list)
{
    constexpr size_t kFirstStreamList = 76;

    ByteReader in(list);
    in.skip(kFirstStreamList);
    const bool hasSuperIndex = asText(in.rest()).find("indx") != std::string_view::npos;

    AviHeader header;
    while (in.be32() == fourCc("LIST")) {
        const size_t size = in.le32();
        if (!readStreamList(in.sub(std::min(size, in.remaining())), header))
            break;
        header.openDml = hasSuperIndex;
    }
    return header;
}

std::optional<int64_t> AviHeader::videoChunkTime(uint64_t place) const
{
    if (videoScale == 0 || videoRate == 0)
        return std::nullopt;
    // Whole ticks of the stream's clock first, so that no product grows past 64 bits.
    const uint64_t ticks = place * videoScale;
    return int64_t(ticks / videoRate * MediaBase::kMpegTicksPerSecond +
                   ticks % videoRate * MediaBase::kMpegTicksPerSecond / videoRate);
}

void AviHeader::describeAudio(ParserFrameInfo& frame) const
{
    if (aacConfig) {
        frame.encodeType = EncodeType::Aac;
        frame.sampleRate = MediaBase::aacSampleRate(aacConfig->samplingFrequencyIndex);
        const int stated =
            aacSpeakers ? aacSpeakers->channels : MediaBase::aacChannelCount(aacConfig->channelConfiguration);
        frame.channels = stated != 0 ? stated : audio.channels;
        frame.audioBitRate = int32_t(uint64_t{audio.avgBytesPerSec} * 8);
        frame.bitsPerSample = 16;
        return;
    }
    constexpr WaveFormat kAssumed{.formatTag = 1, .channels = 1, .samplesPerSec = 8000, .bitsPerSample = 16};
    constexpr uint64_t kMostPlausibleBits = 63;

    // Sound without a stream header is taken for the 8 kHz PCM of devices. Sound of a format that is not known here
    // keeps no codec: taken for PCM, it would become noise of the wrong length.
    const WaveFormat& format = audio.samplesPerSec == 0 ? kAssumed : audio;
    const uint64_t bitRate = uint64_t{format.avgBytesPerSec} * 8;
    const uint64_t samplesPerSec = uint64_t{format.samplesPerSec} * std::max<uint16_t>(format.channels, 1);
    const uint64_t bits = bitRate && samplesPerSec ? bitRate / samplesPerSec : format.bitsPerSample;

    frame.encodeType =
        format.formatTag == MediaBase::WaveFormatTag::kG726 ? g726AtBits(bits) : codecOfFormatTag(format.formatTag);
    frame.sampleRate = int32_t(format.samplesPerSec);
    frame.channels = format.channels;
    frame.channelMask = format.channelMask;
    frame.audioBitRate = int32_t(bitRate);
    frame.bitsPerSample = bits <= kMostPlausibleBits ? int32_t(bits) : kAssumed.bitsPerSample;
}

} // namespace Zarvo::StreamParser
