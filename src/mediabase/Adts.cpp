#include "mediabase/Adts.h"

#include "mediabase/BitReader.h"
#include "mediabase/ByteWriter.h"

namespace Zarvo::MediaBase {

namespace {

constexpr std::array kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kSyncword = 0xFFF;
constexpr size_t kCrcSize = 2;
static_assert(kSampleRates[kAacIndexOf8000Hz] == 8000);

} // namespace

int aacSampleRate(unsigned samplingFrequencyIndex)
{
    return samplingFrequencyIndex < kSampleRates.size() ? kSampleRates[samplingFrequencyIndex] : 0;
}

std::optional<uint8_t> aacSamplingFrequencyIndex(int sampleRate)
{
    const auto found = std::ranges::find(kSampleRates, sampleRate);
    if (found == kSampleRates.end())
        return std::nullopt;
    return static_cast<uint8_t>(found - kSampleRates.begin());
}

std::optional<AdtsHeader> parseAdtsHeader(ByteView data)
{
    BitReader in(data);
    AdtsHeader header;
    const uint32_t syncword = in.bits(12);
    in.skip(1); // ID
    const uint32_t layer = in.bits(2);
    const bool protectionAbsent = in.flag();
    header.config.objectType = in.bits(2) + 1;
    header.config.samplingFrequencyIndex = in.bits(4);
    in.skip(1); // private_bit
    header.config.channelConfiguration = in.bits(3);
    in.skip(4); // original_copy, home and the two copyright bits
    header.frameSize = in.bits(13);
    in.skip(13); // adts_buffer_fullness, number_of_raw_data_blocks_in_frame
    header.headerSize = kAdtsHeaderSize + (protectionAbsent ? 0 : kCrcSize);
    if (!in.ok() || syncword != kSyncword || layer != 0 || header.frameSize < header.headerSize)
        return std::nullopt;
    return header;
}

std::vector<ByteView> adtsAccessUnits(ByteView data)
{
    auto header = parseAdtsHeader(data);
    if (!header)
        return {data};
    std::vector<ByteView> units;
    for (; header && header->frameSize <= data.size(); header = parseAdtsHeader(data)) {
        units.push_back(data.first(header->frameSize).subspan(header->headerSize));
        data = data.subspan(header->frameSize);
    }
    return units;
}

std::array<uint8_t, kAdtsHeaderSize> makeAdtsHeader(const AacConfig& config, size_t payloadSize)
{
    constexpr uint32_t kVariableBitRate = 0x7FF;
    const auto frameSize = static_cast<uint32_t>((kAdtsHeaderSize + payloadSize) & kMaxAdtsFrameSize);
    const uint32_t profile = (config.objectType - 1) & 3;
    const uint32_t channels = config.channelConfiguration & 7;

    std::array<uint8_t, kAdtsHeaderSize> header{};
    ByteWriter out(header);
    out.be16(kSyncword << 4 | 1);
    out.u8(profile << 6 | (config.samplingFrequencyIndex & 0x0F) << 2 | channels >> 2);
    out.be32(channels << 30 | frameSize << 13 | kVariableBitRate << 2);
    return header;
}

std::optional<AacConfig> parseAudioSpecificConfig(ByteView data)
{
    BitReader in(data);
    AacConfig config;
    config.objectType = in.bits(5);
    config.samplingFrequencyIndex = in.bits(4);
    config.channelConfiguration = in.bits(4);
    if (!in.ok())
        return std::nullopt;
    return config;
}

std::array<uint8_t, 2> makeAudioSpecificConfig(const AacConfig& config)
{
    std::array<uint8_t, 2> bytes{};
    ByteWriter(bytes).be16(config.objectType << 11 | config.samplingFrequencyIndex << 7 |
                           config.channelConfiguration << 3);
    return bytes;
}

} // namespace Zarvo::MediaBase
