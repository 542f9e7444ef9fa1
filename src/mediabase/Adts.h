#pragma once

#include "mediabase/Bytes.h"

#include <array>
#include <optional>
#include <vector>

/// The two ways in which AAC describes itself (ISO/IEC 14496-3): ADTS headers and the AudioSpecificConfig.
namespace Zarvo::MediaBase {

inline constexpr size_t kAdtsHeaderSize = 7;
inline constexpr size_t kMaxAdtsFrameSize = 0x1FFF;
inline constexpr int kAacSamplesPerFrame = 1024;
inline constexpr uint8_t kAacLowComplexity = 2;
/// The index of 8000 Hz, the rate that the kit assumes for AAC whose rate it is not told.
inline constexpr uint8_t kAacIndexOf8000Hz = 11;

struct AacConfig {
    uint8_t objectType = kAacLowComplexity;
    uint8_t samplingFrequencyIndex = 0;
    uint8_t channelConfiguration = 1;

    bool operator==(const AacConfig&) const = default;
};

/// The speakers of AAC where no channel configuration names them (quad, 2.1, ...): a program config element, as it
/// stands in a raw data block, its element ID first. There it fills whole bytes.
struct AacProgramConfig {
    Bytes element;
    int channels = 0;

    bool operator==(const AacProgramConfig&) const = default;
};

struct AdtsHeader {
    AacConfig config;
    size_t headerSize = kAdtsHeaderSize; ///< Two more when a CRC follows.
    size_t frameSize = 0;                ///< With the header.
};

/// How many channels a channel configuration holds; 0 for configuration 0, whose speakers a program config element
/// names, and for the reserved ones.
int aacChannelCount(unsigned channelConfiguration);
/// The configuration of so many channels in the order that readers give that count; 0 for the counts that none names.
uint8_t aacChannelConfiguration(int channels);

/// In Hz; 0 for a reserved index.
int aacSampleRate(unsigned samplingFrequencyIndex);
std::optional<uint8_t> aacSamplingFrequencyIndex(int sampleRate);

/// The header at the start of `data`. The frame that it announces may be longer than `data`.
std::optional<AdtsHeader> parseAdtsHeader(ByteView data);

/// The raw access units of the whole ADTS frames at the start of `data`, without their headers; `data` itself when it
/// does not begin with an ADTS header.
std::vector<ByteView> adtsAccessUnits(ByteView data);

/// An MPEG-4 header without a CRC (FF F1). Header and payload together must not exceed kMaxAdtsFrameSize.
std::array<uint8_t, kAdtsHeaderSize> makeAdtsHeader(const AacConfig& config, size_t payloadSize);

/// Reads the first two bytes, which hold all of AacConfig.
std::optional<AacConfig> parseAudioSpecificConfig(ByteView data);
std::array<uint8_t, 2> makeAudioSpecificConfig(const AacConfig& config);

/// The element that begins the raw data block of an ADTS frame whose header states channel configuration 0.
std::optional<AacProgramConfig> programConfigOfAdts(ByteView frame);
/// The element that follows the GASpecificConfig's first three bits where the configuration is 0, from an
/// AudioSpecificConfig that begins at `configStart`.
std::optional<AacProgramConfig> readProgramConfig(class BitReader& in, size_t configStart);
/// The element behind an AudioSpecificConfig of AAC with channel configuration 0.
std::optional<AacProgramConfig> programConfigOfAudioSpecificConfig(ByteView data);
/// An AudioSpecificConfig of channel configuration 0, with the element that names its speakers.
Bytes makeAudioSpecificConfig(const AacConfig& config, const AacProgramConfig& speakers);
/// An ADTS frame of a raw access unit. Where an element names its speakers, it goes before the unit, as a reader of
/// ADTS alone needs it in every frame. Nothing where the frame would be too long.
std::optional<Bytes> makeAdtsFrame(const AacConfig& config, const std::optional<AacProgramConfig>& speakers,
                                   ByteView unit);

} // namespace Zarvo::MediaBase
