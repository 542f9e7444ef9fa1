#include "streamapp/config/ConfigReaders.h"

#include "infra/component/Component.h"
#include "streamapp/device/MagicBox.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

#include <algorithm>

namespace Zarvo::StreamApp {
namespace {

constexpr int kDefaultTtl = 64;
constexpr std::array<std::string_view, 5> kPrivateProtocols = {"Zarvo3", "Zarvo2", "Private3", "Private2", "Private"};

std::vector<MulticastEntry> readMulticastEntries(ConfigValue list, int ttlForZero)
{
    std::vector<MulticastEntry> entries;
    for (int i = 0; i < list.size(); ++i) {
        const ConfigValue element = list.at(i);
        const std::string addressType = element["IPType"].asString();
        const int ttl = element["TTL"].asInt();
        entries.push_back({
            .enable = element["Enable"].asBool(),
            .channel = element["Channel"].asInt(),
            .streamType = element["StreamType"].asString(),
            .localAddrType = addressType,
            .localAddr = element[addressType == "IPV4" ? "LocalAddr" : "IPV6"].asString(),
            .multicastAddr = element["MulticastAddr"].asString(),
            .port = element["Port"].asInt(),
            .ttl = ttl != 0 ? ttl : ttlForZero,
        });
    }
    return entries;
}

RemoteDeviceEntry readRemoteDevice(const std::string& name, ConfigValue device)
{
    const ConfigValue input = device["VideoInputs"].at(0);
    RemoteDeviceEntry entry{
        .name = name,
        .userName = device["UserName"].text(),
        .password = device["Password"].text(),
        .address = device["Address"].text(),
        .port = device["HttpPort"].asInt(),
        .protocolType = device["ProtocolType"].text(),
        .serviceType = input["ServiceType"].isNull() ? "AUTO" : input["ServiceType"].text(),
    };
    if (std::ranges::count(kPrivateProtocols, entry.protocolType) != 0) {
        entry.port = device["Port"].asInt();
    } else if (entry.protocolType == "General") {
        entry.port = device["RtspPort"].asInt();
        entry.mainStreamUrl = input["MainStreamUrl"].text();
        entry.extraStreamUrl = input["ExtraStreamUrl"].text();
    }
    return entry;
}

std::vector<int> readAudioChannels(ConfigValue list)
{
    std::vector<int> channels(std::clamp(list.size(), 1, CEncodeConfig::kMaxAudioChannels), -1);
    for (int i = 0; i < std::ssize(channels); ++i) {
        const int channel = list.at(i).asInt();
        if (channel < 0) {
            channels.front() = 0;
            break;
        }
        channels[i] = channel;
    }
    return channels;
}

void readStream(ConfigValue format, int slot, CEncodeConfig& config)
{
    config.m_streamEnable[slot] = {format["AudioEnable"].asBool(), format["VideoEnable"].asBool()};
    if (!config.m_streamEnable[slot].audioEnable)
        return;
    const size_t count = (config.m_audioChannels[slot] = readAudioChannels(format["Audio"]["Channels"])).size();
    if (slot == 0)
        STREAM_LOG_STATIC(Info, "MainFormat[0u]audioChannelCount:%zu\n", count);
    else
        STREAM_LOG_STATIC(Info, "ExtraFormat[i-%d]audioChannelCount:%zu\n", slot, count);
}

void readTalkStream(CEncodeConfig& config)
{
    const auto box = Component::getComponentInstance<Manager::IMagicBox>();
    if (!box) {
        STREAM_LOG_STATIC(Error, "%s:%d get IMagicBox failed \n", __FILE_NAME__, __LINE__);
        return;
    }
    Json::Value definition;
    box->getProductDefinition("", definition);
    const std::string deviceClass = box->getDeviceClass();
    const bool talk = deviceClass == "NVR" ? ConfigValue(definition)["HasTalk"].isTrue()
                                           : deviceClass != "ITS" && deviceClass != "EVS";
    config.m_streamEnable[CEncodeConfig::kTalkSlot] = {.audioEnable = talk, .videoEnable = false};
    if (talk)
        config.m_audioChannels[CEncodeConfig::kTalkSlot] = {0};
    STREAM_LOG_STATIC(Info, "%s:%d, talk stream %s\r\n", __FILE_NAME__, __LINE__, talk ? "enable" : "disable");
}

} // namespace

CRtspConfig readRtspConfig(ConfigValue document)
{
    CRtspConfig config;
    config.enable = document["Enable"].asBool();
    config.port = document["Port"].asInt();
    config.startPort = document["RTP"]["StartPort"].asInt();
    config.endPort = document["RTP"]["EndPort"].asInt();
    config.maxConnections = document["MaxConnections"].asInt();
    return config;
}

CQosConfig readQosConfig(ConfigValue document)
{
    CQosConfig config;
    config.liveVideo = document["LiveVideo"].asInt();
    return config;
}

CUserGlobalConfig readUserGlobalConfig(ConfigValue document)
{
    CUserGlobalConfig config;
    config.onvifLoginCheck = document["OnvifLoginCheck"].asBool();
    return config;
}

CNtpConfig readNtpConfig(ConfigValue document)
{
    CNtpConfig config;
    config.timeZone = document["TimeZone"].asInt();
    return config;
}

CMulticastConfig readMulticastConfig(ConfigValue document)
{
    CMulticastConfig config;
    config.m_rtp_multicast = readMulticastEntries(document["RTP"], 0);
    config.m_ts_multicast = readMulticastEntries(document["TS"], kDefaultTtl);
    config.m_udp_multicast = readMulticastEntries(document["UDP"], kDefaultTtl);
    config.m_rtp_multicast_audio = readMulticastEntries(document["RTPAudio"], 0);

    // Audio runs only beside its video, and may share that one's group.
    for (int i = 0; i < std::ssize(config.m_rtp_multicast_audio); ++i) {
        MulticastEntry& audio = config.m_rtp_multicast_audio[i];
        const ConfigValue video = document["RTP"].at(i);
        audio.enable = audio.enable && video["Enable"].asBool();
        if (document["RTPAudio"].at(i)["Mixed"].asBool())
            audio.multicastAddr = video["MulticastAddr"].asString();
    }
    return config;
}

CRemoteChannelsConfig readRemoteChannelsConfig(ConfigValue document)
{
    CRemoteChannelsConfig config;
    for (int i = 0; i < document.size(); ++i) {
        const ConfigValue entry = document.at(i);
        config.channels.push_back({entry["Enable"].asBool(), entry["Device"].asString(), entry["Channel"].asInt()});
    }
    return config;
}

CRemoteDevicesConfig readRemoteDevicesConfig(ConfigValue document)
{
    CRemoteDevicesConfig config;
    for (const std::string& name : document.memberNames())
        config.devices.push_back(readRemoteDevice(name, document[name]));
    return config;
}

std::optional<CEncodeConfig> readEncodeConfig(ConfigValue document, int channel)
{
    const ConfigValue mainFormat = document.at(channel)["MainFormat"].at(0);
    const ConfigValue extraFormats = document.at(channel)["ExtraFormat"];
    CEncodeConfig config;
    config.m_channelNo = channel;
    config.m_svcEnable = mainFormat["Video"]["SVCTLayer"].asInt() > 1;
    readStream(mainFormat, 0, config);

    config.m_extraStreamNum = extraFormats.size();
    if (config.m_extraStreamNum > CEncodeConfig::kMaxExtraStreams) {
        STREAM_LOG_STATIC(Error, "the streamnum(%d) is invalid, check please !\n", config.m_extraStreamNum);
        return std::nullopt;
    }
    for (int i = 0; i < config.m_extraStreamNum; ++i)
        readStream(extraFormats.at(i), i + 1, config);
    config.m_streamEnable[config.m_extraStreamNum + 1].videoEnable =
        document.at(channel)["SnapFormat"].at(0)["VideoEnable"].asBool();

    config.m_streamEnable[CEncodeConfig::kTalkSlot].audioEnable = false;
    if (channel == 0)
        readTalkStream(config);
    return config;
}

} // namespace Zarvo::StreamApp
