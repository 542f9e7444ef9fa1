/*
 * Converts AAC between ADTS frames, which state the format in every header, and bare access units
 * described by an AudioSpecificConfig. Channel configuration 0 takes a longer path: its program
 * config element is first brought into a form of its own, with the ID in front, and goes from
 * there into either container. copyProgramConfig does the bitwise copying, since the padding
 * inside the element depends on where its container begins.
 */
#include "mediabase/Adts.h"

#include "mediabase/BitReader.h"
#include "mediabase/BitWriter.h"
#include "mediabase/ByteWriter.h"

namespace Zarvo::MediaBase {

namespace {

constexpr std::array kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kSyncword = 0xFFF;
constexpr size_t kCrcSize = 2;
static_assert(kSampleRates[kAacIndexOf8000Hz] == 8000);
constexpr uint32_t kProgramConfigElement = 5; ///< id_syn_ele of a PCE
constexpr uint32_t kLastGeneralAudioObject = 4;

/// Copies a PCE from its element_instance_tag on. Its comment begins on a byte counted from `alignedFrom`, where its
/// container begins in the reader, and on one of the writer's, whose container begins with it. The count of its
/// channels; 0 where it ends early.
int copyProgramConfig(BitReader& in, size_t alignedFrom, BitWriter& out)
{
    // Reads past the end are caught only by the last line; the loops stay short even then, as
    // their counts come from fields of at most eight bits.
    const auto copy = [&](unsigned count) {
        const uint32_t value = in.bits(count);
        out.bits(value, count);
        return value;
    };
    copy(4 + 2 + 4); // element_instance_tag, object_type, sampling_frequency_index
    const uint32_t front = copy(4);
    const uint32_t side = copy(4);
    const uint32_t back = copy(4);
    const uint32_t lfe = copy(2);
    const uint32_t assocData = copy(3);
    const uint32_t couplings = copy(4);
    for (const unsigned mixdownBits : {4, 4, 3}) { // mono, stereo and matrix mixdown
        if (copy(1) != 0)
            copy(mixdownBits);
    }
    // A pair counts as two: one single and one pair in front, a pair at the back and one LFE make
    // 1 + 2 + 2 + 1 = 6.
    int channels = static_cast<int>(lfe);
    for (uint32_t element = 0; element < front + side + back; ++element) {
        channels += copy(1) != 0 ? 2 : 1; // is_cpe
        copy(4);                          // tag_select
    }
    // The tags of the others, and whether each coupling is switched on its own.
    for (uint32_t element = 0; element < lfe + assocData; ++element)
        copy(4);
    for (uint32_t element = 0; element < couplings; ++element)
        copy(1 + 4);
    // The padding is skipped, not copied, because it differs by container. With a pair in front, a
    // pair at the back and no mixdown, 44 bits precede it. In an ADTS block they follow 3 bits of
    // ID and need 1 bit of padding; after the 16 bits of an AudioSpecificConfig they need 4. The
    // ok() test ends the loop when the data runs out.
    while ((in.position() - alignedFrom) % 8 != 0 && in.ok())
        in.skip(1);
    out.alignToByte();
    const uint32_t commentBytes = copy(8);
    for (uint32_t at = 0; at < commentBytes; ++at)
        copy(8);
    // An element without channels gives 0 as well, so programConfigOfAdts and readProgramConfig
    // refuse it too.
    return in.ok() ? channels : 0;
}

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
    // Refusing a frame shorter than its header lets adtsAccessUnits cut the header off and move
    // forward with each frame.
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
    // Stops at the first frame that is cut short or has no valid header. From 250 bytes of
    // 100-byte frames without CRC come two units of 93 bytes, and the last 50 bytes are dropped.
    // The units are views into the caller's data.
    for (; header && header->frameSize <= data.size(); header = parseAdtsHeader(data)) {
        units.push_back(data.first(header->frameSize).subspan(header->headerSize));
        data = data.subspan(header->frameSize);
    }
    return units;
}

std::array<uint8_t, kAdtsHeaderSize> makeAdtsHeader(const AacConfig& config, size_t payloadSize)
{
    constexpr uint32_t kVariableBitRate = 0x7FF;
    // The mask keeps an excessive size from spilling into the channel bits; makeAdtsFrame checks
    // the limit beforehand.
    const auto frameSize = static_cast<uint32_t>((kAdtsHeaderSize + payloadSize) & kMaxAdtsFrameSize);
    const uint32_t profile = (config.objectType - 1) & 3;
    const uint32_t channels = config.channelConfiguration & 7;

    std::array<uint8_t, kAdtsHeaderSize> header{};
    ByteWriter out(header);
    out.be16(kSyncword << 4 | 1);
    out.u8(profile << 6 | (config.samplingFrequencyIndex & 0x0F) << 2 | channels >> 2);
    // The shift by 30 drops the high bit of the channels, which the byte before holds. Object type
    // 2, index 4, two channels and 100 bytes of payload give FF F1 50 80 0D 7F FC.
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
    // Object type 2, index 4 and two channels give 0x1000 | 0x200 | 0x10 = 0x1210.
    ByteWriter(bytes).be16(config.objectType << 11 | config.samplingFrequencyIndex << 7 |
                           config.channelConfiguration << 3);
    return bytes;
}

int aacChannelCount(unsigned channelConfiguration)
{
    constexpr unsigned kSevenPointOne = 7;
    if (channelConfiguration > kSevenPointOne)
        return 0;
    return channelConfiguration == kSevenPointOne ? 8 : static_cast<int>(channelConfiguration);
}

uint8_t aacChannelConfiguration(int channels)
{
    // Ends at configuration 8, whose count is 0. Eight channels give 7; seven match no
    // configuration and give 0.
    for (uint8_t configuration = 1; aacChannelCount(configuration) != 0; ++configuration) {
        if (aacChannelCount(configuration) == channels)
            return configuration;
    }
    return 0;
}

std::optional<AacProgramConfig> programConfigOfAdts(ByteView frame)
{
    const auto header = parseAdtsHeader(frame);
    if (!header || header->config.channelConfiguration != 0 || header->frameSize > frame.size())
        return std::nullopt;
    BitReader in(frame.first(header->frameSize).subspan(header->headerSize));
    if (in.bits(3) != kProgramConfigElement)
        return std::nullopt;
    BitWriter out;
    out.bits(kProgramConfigElement, 3);
    const int channels = copyProgramConfig(in, 0, out);
    if (channels == 0)
        return std::nullopt;
    return AacProgramConfig{out.take(), channels};
}

std::optional<AacProgramConfig> readProgramConfig(BitReader& in, size_t configStart)
{
    BitWriter out;
    // The element in an AudioSpecificConfig lacks its ID; adding it gives the same form that
    // programConfigOfAdts keeps.
    out.bits(kProgramConfigElement, 3);
    const int channels = copyProgramConfig(in, configStart, out);
    if (channels == 0)
        return std::nullopt;
    return AacProgramConfig{out.take(), channels};
}

std::optional<AacProgramConfig> programConfigOfAudioSpecificConfig(ByteView data)
{
    constexpr uint32_t kExplicitRate = 15;
    BitReader in(data);
    const uint32_t objectType = in.bits(5);
    // Index 15 means that the rate itself follows in 24 bits, which would otherwise be read as the
    // channel configuration.
    if (in.bits(4) == kExplicitRate)
        in.skip(24);
    const uint32_t channelConfiguration = in.bits(4);
    if (objectType == 0 || objectType > kLastGeneralAudioObject || channelConfiguration != 0)
        return std::nullopt;
    in.skip(1); // frameLengthFlag
    if (in.flag())
        in.skip(14); // coreCoderDelay
    in.skip(1);      // extensionFlag
    return readProgramConfig(in, 0);
}

Bytes makeAudioSpecificConfig(const AacConfig& config, const AacProgramConfig& speakers)
{
    BitWriter out;
    out.bits(config.objectType, 5);
    out.bits(config.samplingFrequencyIndex, 4);
    out.bits(0, 4); // channelConfiguration
    out.bits(0, 3); // frameLengthFlag, dependsOnCoreCoder, extensionFlag
    BitReader in(speakers.element);
    in.skip(3); // id_syn_ele
    // The 16 bits written so far end on a byte, so the copy can work out the element's new padding
    // from there.
    copyProgramConfig(in, 0, out);
    return out.take();
}

std::optional<Bytes> makeAdtsFrame(const AacConfig& config, const std::optional<AacProgramConfig>& speakers,
                                   ByteView unit)
{
    const ByteView element = speakers ? ByteView(speakers->element) : ByteView();
    const size_t payloadSize = element.size() + unit.size();
    // This leaves 8184 bytes for the element and the unit together.
    if (kAdtsHeaderSize + payloadSize > kMaxAdtsFrameSize)
        return std::nullopt;
    AacConfig stated = config;
    if (speakers)
        stated.channelConfiguration = 0;
    Bytes frame = copyOf(makeAdtsHeader(stated, payloadSize));
    append(frame, element);
    append(frame, unit);
    return frame;
}

} // namespace Zarvo::MediaBase
