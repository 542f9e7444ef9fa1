#include "streamapp/source/SdpFormats.h"

#include "infra/Base64.h"
#include "infra/Text.h"
#include "mediabase/Adts.h"
#include "mediabase/RtpPacket.h"
#include "mediabase/Zvav.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

using enum ZVAVAudioCodec;
using Utils::Base64::encode;
using Utils::Base64::encodedLength;

constexpr size_t kMinSpsSize = 4;
constexpr size_t kEncodedSetLimit = 1024;
/// MPEG audio is timed like MPEG video, whatever its sampling rate.
constexpr int kMpegAudioClockRate = MediaBase::kVideoClockRate;
/// A dynamic type, for codecs of ours that RFC 3551 does not list: its static types name other codecs.
constexpr int kOwnPayloadType = 97;

struct PayloadRow {
    ZVAVAudioCodec codec;
    int sampleRate;
    AudioPayload payload;
};

constexpr PayloadRow kPayloads[] = {
    {G711, 8000, {8, "PCMA"}},
    {G729, 8000, {18, "G729"}},
    {Adpcm, 8000, {5, "DVI4"}},
    {Adpcm, 16000, {6, "DVI4"}},
    {G711U, 8000, {0, "PCMU"}},
    {G721, 8000, {2, "G721"}},
    {Pcm8Vwis, 8000, {kOwnPayloadType, "PCM8_VWIS"}},
    {MsAdpcm, 8000, {kOwnPayloadType, "MS_ADPCM"}},
    {G711A, 8000, {8, "PCMA"}},
    {AmrNb, 8000, {97, "AMR"}},
    {Pcm16, 8000, {97, "L16"}},
    {G7231, 8000, {4, "G723"}},
    {Aac, 8000, {97, "MPEG4-GENERIC"}},
    {G726At40, 8000, {97, "G726-40"}},
    {G726At32, 8000, {97, "G726-32"}},
    {G726At24, 8000, {97, "G726-24"}},
    {G726At16, 8000, {97, "G726-16"}},
    {Mp2, 16000, {14, "MPA", kMpegAudioClockRate}},
    {Mp3, 16000, {14, "MPA", kMpegAudioClockRate}},
    {G7221, 16000, {97, "G7221"}},
};

constexpr std::pair<std::string_view, ZVAVAudioCodec> kEncodeNames[] = {
    {"G711", G711},      {"G729", G729},          {"G.729", G729},        {"ADPCM", Adpcm},
    {"G.711", G711U},    {"G.711U", G711U},       {"G.711Mu", G711U},     {"PCMU", G711U},
    {"G721", G721},      {"PCM8_VWIS", Pcm8Vwis}, {"MS_ADPCM", MsAdpcm},  {"G.711A", G711A},
    {"PCMA", G711A},     {"PCM16", Pcm16},        {"PCM", Pcm16},         {"G723.1", G7231},
    {"AAC", Aac},        {"G.726-40", G726At40},  {"G.726-32", G726At32}, {"G.726-24", G726At24},
    {"G.726", G726At16}, {"G.726-16", G726At16},  {"MPEG2-Layer2", Mp2},  {"MP2L2", Mp2},
    {"G.722.1", G7221},  {"G722.1", G7221},
};

std::string toHex(ByteView bytes)
{
    return Infra::hexText(bytes, Infra::LetterCase::Upper);
}

bool fits(const Bytes& set)
{
    return encodedLength(set.size()) < kEncodedSetLimit;
}

std::string sizes(const char* name, const Bytes& set)
{
    return Infra::formatString("%s(%zu: %zu)", name, set.size(), encodedLength(set.size()));
}

} // namespace

std::optional<AudioPayload> get_audio_playload(ZVAVAudioCodec codec, int sampleRate)
{
    std::optional<AudioPayload> usual;
    for (const PayloadRow& row : kPayloads) {
        if (row.codec == codec && (!usual || row.sampleRate == sampleRate))
            usual = row.payload;
    }
    return usual;
}

std::string describeAudioEncoding(const AudioPayload& payload, int sampleRate, int channels)
{
    std::string text =
        Infra::formatString("%s/%d", payload.name, payload.clockRate != 0 ? payload.clockRate : sampleRate);
    const std::string_view name = payload.name;
    if (channels > 1 && payload.clockRate == 0 && name != "MPEG4-GENERIC")
        text += "/" + std::to_string(channels);
    return text;
}

std::optional<ZVAVAudioCodec> getAudioEncodeType(std::string_view name)
{
    for (const auto& [known, codec] : kEncodeNames) {
        if (known == name)
            return codec;
    }
    return std::nullopt;
}

std::string makeAmrFmtp(int payloadType)
{
    return std::to_string(payloadType) + " octet-align=1";
}

std::string makeAacConfig(int sampleRate, int channels)
{
    using namespace MediaBase;
    const auto index = zvavSampleRateIndex(sampleRate) ? aacSamplingFrequencyIndex(sampleRate) : std::nullopt;
    return toHex(makeAudioSpecificConfig({.samplingFrequencyIndex = index.value_or(kAacIndexOf8000Hz),
                                          .channelConfiguration = static_cast<uint8_t>(channels)}));
}

std::optional<std::string> makeH264Fmtp(const KeyInfo& keyInfo)
{
    if (keyInfo.sps.size() < kMinSpsSize)
        return std::nullopt;
    if (!fits(keyInfo.sps) || !fits(keyInfo.pps)) {
        STREAM_LOG_STATIC(Error, "encode h264 key info failed for %s, %s\n", sizes("sps", keyInfo.sps).c_str(),
                          sizes("pps", keyInfo.pps).c_str());
        return std::nullopt;
    }
    return "96 packetization-mode=1;profile-level-id=" + toHex(ByteView(keyInfo.sps).subspan(1, 3)) +
           ";sprop-parameter-sets=" + encode(keyInfo.sps) + "," + encode(keyInfo.pps);
}

std::optional<std::string> makeH265Fmtp(const KeyInfo& keyInfo)
{
    const auto& [sps, pps, vps, vos] = keyInfo;
    if (sps.size() < kMinSpsSize) {
        STREAM_LOG_STATIC(Error, "sps_len = %zu, pps_len = %zu, vps_len = %zu\n", sps.size(), pps.size(), vps.size());
        return std::nullopt;
    }
    if (!fits(sps) || !fits(pps) || !fits(vps)) {
        STREAM_LOG_STATIC(Error, "encode key word failed for %s, %s, %s\n", sizes("sps", sps).c_str(),
                          sizes("pps", pps).c_str(), sizes("vps", vps).c_str());
        return std::nullopt;
    }
    // The underscore is what our clients know. Others ignore that key, and find the VPS in the stream.
    return "98 profile-id=1;sprop-sps=" + encode(sps) + ";sprop-pps=" + encode(pps) + ";sprop_vps=" + encode(vps);
}

std::optional<std::string> makeMpeg4Fmtp(const KeyInfo& keyInfo)
{
    constexpr std::string_view kVosStartCode("\0\0\1\xB0", 4);
    const Bytes& vos = keyInfo.vos;
    if (!startsWith(vos, kVosStartCode) || vos.size() == kVosStartCode.size())
        return std::nullopt;
    return "96 profile-level-id=" + std::to_string(vos[kVosStartCode.size()]) + ";config=" + toHex(vos);
}

} // namespace Zarvo::StreamApp
