#include "streamsvr/protocol/SdpHelper.h"

#include "infra/Base64.h"
#include "infra/Immortal.h"
#include "mediabase/Adts.h"
#include "mediabase/ByteWriter.h"
#include "mediabase/H264Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/RtpPacket.h"
#include "netframework/StrParser.h"
#include "streamsvr/util/LogPrinter.h"

#include <strings.h>

namespace Zarvo::StreamSvr {
namespace {

constexpr int kDefaultAudioRate = 8000;
constexpr size_t kMaxParameterSetSize = 2048;
constexpr size_t kMaxConfigDigits = 1023;

struct StaticPayload {
    int payloadType;
    int clockRate;
    const char* name;
};

/// RFC 3551, and 98, which devices use for H.265 without an rtpmap.
constexpr StaticPayload kStaticPayloads[] = {
    {0, 8000, "PCMU"},   {1, 8000, "1016"},  {2, 8000, "G721"},   {3, 8000, "GSM"},   {4, 8000, "G723"},
    {5, 8000, "DVI4"},   {6, 16000, "DVI4"}, {7, 8000, "LPC"},    {8, 8000, "PCMA"},  {9, 8000, "G722"},
    {10, 44100, "L16"},  {11, 44100, "L16"}, {14, 90000, "MPA"},  {15, 8000, "G728"}, {25, 90000, "CelB"},
    {26, 90000, "JPEG"}, {28, 90000, "nv"},  {31, 90000, "H261"}, {32, 90000, "MPV"}, {33, 90000, "MP2T"},
    {98, 90000, "H265"}};

struct VideoName {
    const char* name;
    EncodeType encodeType;
    uint8_t frameCodec;
};

constexpr VideoName kVideoNames[] = {{"H264", EncodeType::H264, 2},   {"H264-SVC", EncodeType::H264Svc, 2},
                                     {"MPEG4", EncodeType::Mpeg4, 1}, {"MP4V-ES", EncodeType::Mpeg4, 1},
                                     {"JPEG", EncodeType::Jpeg, 5},   {"MP2T", EncodeType::Mpeg2Ts, 9},
                                     {"H265", EncodeType::H265, 12}};

struct AudioPrefix {
    const char* prefix;
    uint8_t frameCodec;
};

/// The first prefix that fits wins, so the longer ones come first. "G723" is also the older "G723.1".
constexpr AudioPrefix kAudioPrefixes[] = {
    {"G711", 7},     {"G729", 8},       {"ADPCM", 9},     {"G.711U", 10},        {"G.711Mu", 10}, {"PCMU", 10},
    {"G721", 11},    {"PCM8_VWIS", 12}, {"MS_ADPCM", 13}, {"G.711A", 14},        {"PCMA", 14},    {"PCM16", 16},
    {"PCM", 16},     {"L16", 16},       {"G723", 25},     {"MPEG4-GENERIC", 26}, {"G726-40", 27}, {"G726-32", 28},
    {"G726-24", 29}, {"G726-16", 30},   {"MPA", 31},      {"G7221", 34},         {"AMR", 15}};
constexpr uint8_t kDefaultAudioCodec = 10; // G.711 mu-law

constexpr std::pair<const char*, EncodeType> kAudioPayloadFormats[] = {{"MPA", EncodeType::MpegAudio},
                                                                       {"MPEG4-GENERIC", EncodeType::Aac},
                                                                       {"L16", EncodeType::L16},
                                                                       {"AMR", EncodeType::Amr}};

/// The sampled formats of RFC 3551, by the bits of one sample, or of one tick of the clock where G.722 has two.
constexpr std::pair<const char*, int> kSampledAudio[] = {{"PCMU", 8},    {"PCMA", 8},    {"DVI4", 4},    {"G722", 8},
                                                         {"G721", 4},    {"L8", 8},      {"G726-40", 5}, {"G726-32", 4},
                                                         {"G726-24", 3}, {"G726-16", 2}, {"L16", 16}};

/// The AAC rates that are taken from a config; any other counts as kDefaultAudioRate.
constexpr std::array kAacRates = {48000, 44100, 32000, 22050, 16000, 11025};

bool isNamed(const std::string& name, const char* wanted)
{
    return strcasecmp(name.c_str(), wanted) == 0;
}

bool beginsWith(const std::string& name, std::string_view prefix)
{
    return NetFramework::StrParser(name).CompareNoCase(prefix) == 0;
}

const StaticPayload* staticPayload(int payloadType)
{
    const auto* found = std::ranges::find(kStaticPayloads, payloadType, &StaticPayload::payloadType);
    return found == std::end(kStaticPayloads) ? nullptr : found;
}

SdpEncoding videoEncoding(const std::string& name)
{
    for (const VideoName& row : kVideoNames) {
        if (isNamed(name, row.name))
            return {row.encodeType, SdpMediaType::Video, row.frameCodec};
    }
    STREAMSVR_LOG_STATIC(Error, "%s:%d :Not Support Video ForMat:%s\n", __FILE__, __LINE__, name.c_str());
    return {EncodeType::Unknown, SdpMediaType::Video, 0};
}

SdpEncoding audioEncoding(const std::string& name)
{
    SdpEncoding encoding{EncodeType::OtherAudio, SdpMediaType::Audio, kDefaultAudioCodec};
    const auto* codec =
        std::ranges::find_if(kAudioPrefixes, [&name](const AudioPrefix& row) { return beginsWith(name, row.prefix); });
    if (codec != std::end(kAudioPrefixes))
        encoding.frameCodec = codec->frameCodec;
    for (const auto& [formatName, encodeType] : kAudioPayloadFormats) {
        if (isNamed(name, formatName))
            encoding.encodeType = encodeType;
    }
    for (const auto& [formatName, bits] : kSampledAudio) {
        if (isNamed(name, formatName))
            encoding.bitsPerSample = bits;
    }
    return encoding;
}

/// A last odd digit is ignored, and other characters are not refused.
Bytes decodeHex(std::string_view digits)
{
    const auto value = [](char digit) -> uint8_t {
        if (digit >= '0' && digit <= '9')
            return digit - '0';
        return digit - (digit >= 'A' && digit <= 'F' ? 'A' : 'a') + 10;
    };
    Bytes bytes(digits.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = value(digits[2 * i]) << 4 | value(digits[2 * i + 1]);
    return bytes;
}

/// False when a set does not fit.
bool writeParameterSets(const std::string& fmtp, MutableByteView buffer, size_t& used, H264ParameterSets& out)
{
    NetFramework::StrParser text(fmtp);
    if (text.FindString("sprop-parameter-sets=") < 0)
        return true;
    text.ReadToDelim("=");

    for (NetFramework::StrParser list(text.ReadToDelim(";")); !list.GetRest().empty();) {
        const Bytes set = Utils::Base64::decode(list.ReadToDelim(","));
        if (set.empty())
            continue;
        MediaBase::ByteWriter writer(buffer.subspan(used));
        writer.bytes(MediaBase::kLongStartCode);
        writer.bytes(set);
        if (!writer.ok() || set.size() > kMaxParameterSetSize)
            return false;
        used += writer.position();

        const ByteView written = buffer.first(used).last(set.size());
        const int type = MediaBase::h264NalType(set[0]);
        if (type == MediaBase::H264Nal::kSps)
            out.sps = written;
        else if (type == MediaBase::H264Nal::kPps)
            out.pps = written;
    }
    return true;
}

} // namespace

int CSdpHelper::getMediaCount() const
{
    return parser().getMediaCount();
}

int CSdpHelper::countMediaOfType(SdpMediaType mediaType) const
{
    int count = 0;
    for (int index = 0; index < getMediaCount(); ++index)
        count += parser().getMediaType(index) == mediaType;
    return count;
}

int CSdpHelper::getPayloadType(int index) const
{
    return parser().getMediaFormat(index);
}

SdpDirection CSdpHelper::getMediaDirection(int index) const
{
    return parser().getMediaDirection(index);
}

std::optional<SdpEncoding> CSdpHelper::getEncodeType(int index) const
{
    const auto name = encodingName(index);
    if (!name)
        return std::nullopt;

    switch (parser().getMediaType(index)) {
    case SdpMediaType::Video:
        return videoEncoding(*name);
    case SdpMediaType::Audio: {
        SdpEncoding encoding = audioEncoding(*name);
        // Only AMR's octet-aligned payload is read apart; other payloads of it are kept as they come.
        const auto fmtp = parser().getMediaAttribute(index, "fmtp");
        if (encoding.encodeType == EncodeType::Amr && (!fmtp || fmtp->find("octet-align=1") == std::string::npos))
            encoding.encodeType = EncodeType::OtherAudio;
        return encoding;
    }
    case SdpMediaType::Application:
        return SdpEncoding{beginsWith(*name, "stream-assist-frame") ? EncodeType::AssistFrame
                                                                    : EncodeType::ApplicationData,
                           SdpMediaType::Application};
    default:
        return std::nullopt;
    }
}

int CSdpHelper::getSample(int index) const
{
    if (const int rate = clockRate(index); rate >= 0)
        return rate;

    const auto encoding = getEncodeType(index);
    if (encoding && encoding->encodeType == EncodeType::Aac) {
        if (const auto format = aacFormat(index))
            return format->sampleRate;
    }
    STREAMSVR_LOG(Error, "getSample error \n");
    return encoding && encoding->mediaType != SdpMediaType::Audio ? MediaBase::kVideoClockRate : kDefaultAudioRate;
}

int CSdpHelper::getAudioToneNum(int index) const
{
    const auto encoding = getEncodeType(index);
    int channels = parser().getAudioChannels(index);
    if (encoding && encoding->encodeType == EncodeType::Aac) {
        const auto format = aacFormat(index);
        channels = format ? format->channels : -1;
    }
    if (channels >= 0)
        return channels;
    STREAMSVR_LOG(Error, "getAudioToneNum error \n");
    return 1;
}

size_t CSdpHelper::getSpropParameterSets(MutableByteView buffer, H264ParameterSets& out) const
{
    size_t used = 0;
    H264ParameterSets sets = out;
    for (int index = 0; index < getMediaCount(); ++index) {
        const auto fmtp = parser().getMediaAttribute(index, "fmtp");
        if (parser().getMediaType(index) == SdpMediaType::Video && fmtp &&
            !writeParameterSets(*fmtp, buffer, used, sets))
            return 0;
    }
    out = sets;
    return used;
}

size_t CSdpHelper::getMpeg4Config(MutableByteView buffer, Mpeg4Config& out) const
{
    if (!m_parser || buffer.empty()) {
        STREAMSVR_LOG(Error, "invlaid param! size: %zu buf is %s sdpParser is %s\n", buffer.size(),
                      buffer.data() ? "Valid Param" : "NULL", m_parser ? "Valid Param" : "NULL");
        return 0;
    }

    std::optional<std::string> digits;
    for (int index = 0; index < getMediaCount() && !digits; ++index) {
        if (parser().getMediaType(index) == SdpMediaType::Video)
            digits = configText(index);
    }
    if (!digits)
        return 0;

    const Bytes config = decodeHex(*digits);
    if (config.empty()) {
        STREAMSVR_LOG(Error, "mpeg4 config size is zero!\n");
        return 0;
    }
    if (config.size() > buffer.size()) {
        STREAMSVR_LOG(Error, "mpeg4 config attr size is short, need size:%zu, actual: %zu\n", config.size(),
                      buffer.size());
        return 0;
    }
    std::ranges::copy(config, buffer.begin());
    out.config = buffer.first(config.size());
    return config.size();
}

const CSdpParser& CSdpHelper::parser() const
{
    return m_parser ? *m_parser : Infra::immortal<CSdpParser>();
}

int CSdpHelper::requirePayloadType(int index) const
{
    const int payloadType = getPayloadType(index);
    if (payloadType < 0)
        STREAMSVR_LOG(Error, "get payload type  failed, index=%d\n", index);
    return payloadType;
}

std::optional<std::string> CSdpHelper::encodingName(int index) const
{
    if (auto name = parser().getMediaEncodingName(index))
        return name;
    const int payloadType = requirePayloadType(index);
    if (const StaticPayload* payload = staticPayload(payloadType))
        return payload->name;
    if (payloadType >= 0)
        STREAMSVR_LOG(Error, "get payload name  failed, index=%d\n", index);
    return std::nullopt;
}

int CSdpHelper::clockRate(int index) const
{
    if (const int rate = parser().getMediaClockRate(index); rate >= 0)
        return rate;
    const StaticPayload* payload = staticPayload(requirePayloadType(index));
    return payload ? payload->clockRate : -1;
}

std::optional<std::string> CSdpHelper::configText(int index) const
{
    NetFramework::StrParser fmtp(parser().getMediaAttribute(index, "fmtp").value_or(""));
    if (fmtp.FindString("config=") <= 0)
        return std::nullopt;
    fmtp.ReadToDelim("=");
    const std::string_view rest = fmtp.GetRest();
    const std::string_view value = fmtp.ReadToDelim("\",; \r\n");
    return std::string((value.empty() ? rest : value).substr(0, kMaxConfigDigits));
}

std::optional<CSdpHelper::AacFormat> CSdpHelper::aacFormat(int index) const
{
    // A back channel may leave its config to the other AAC media.
    std::optional<std::string> digits = configText(index);
    for (int other = 0; other < getMediaCount() && !digits; ++other) {
        if (beginsWith(parser().getMediaEncodingName(other).value_or(""), "MPEG4-GENERIC"))
            digits = configText(other);
    }
    if (!digits)
        return std::nullopt;

    const bool startsWithHex = digits->find_first_not_of("0123456789abcdefABCDEF") >= 4;
    const auto config = startsWithHex ? MediaBase::parseAudioSpecificConfig(decodeHex(*digits)) : std::nullopt;
    if (!config) {
        STREAMSVR_LOG(Error, "parseAACSdp error,config=%s \n", digits->c_str());
        return std::nullopt;
    }
    const int rate = MediaBase::aacSampleRate(config->samplingFrequencyIndex);
    return AacFormat{std::ranges::count(kAacRates, rate) ? rate : kDefaultAudioRate, config->channelConfiguration};
}

} // namespace Zarvo::StreamSvr
