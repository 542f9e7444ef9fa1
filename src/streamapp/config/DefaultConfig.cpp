#include "streamapp/config/DefaultConfig.h"

#include "infra/component/Component.h"
#include "streamapp/config/ConfigItems.h"
#include "streamapp/device/ConfigManager.h"
#include "streamapp/device/Encoders.h"
#include "streamapp/device/Inputs.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

#include <algorithm>

namespace Zarvo::StreamApp {
namespace {

using Component::getComponentInstance;
using Component::kLocalClass;

constexpr int kMulticastSubtypes = 3;
constexpr int kPortsPerStream = 16;
constexpr int kTtl = 64;

struct MulticastDefault {
    const char* list;
    bool enable;
    const char* group;
    int firstPort;
};

constexpr MulticastDefault kMulticastDefaults[] = {
    {"TS", false, "224.1.2.3", 20000},
    {"RTP", true, "224.1.2.4", 40000},
    {"RTPAudio", true, "224.1.2.4", 40002},
};

Json::Value rtspDefaults()
{
    Json::Value document;
    document["Enable"] = true;
    document["Port"] = 554;
    document["RTP"]["StartPort"] = 20000;
    document["RTP"]["EndPort"] = 40000;
    return document;
}

/// Writing into a value of another type would throw.
Json::Value& ensure(Json::Value& value, Json::ValueType type)
{
    if (value.type() != type)
        value = Json::Value(type);
    return value;
}

void addMulticastStream(Json::Value& document, int index, int channel, int subtype)
{
    for (const MulticastDefault& row : kMulticastDefaults) {
        Json::Value& list = ensure(ensure(document, Json::objectValue)[row.list], Json::arrayValue);
        Json::Value& entry = ensure(list[index], Json::objectValue);
        entry["Enable"] = row.enable;
        entry["MulticastAddr"] = row.group;
        entry["Port"] = row.firstPort + kPortsPerStream * index;
        entry["LocalAddr"] = "0.0.0.0";
        entry["Channel"] = channel;
        entry["StreamType"] = std::string(kStreamTypeNames[subtype]);
        entry["TTL"] = kTtl;
    }
    Json::Value& audio = document["RTPAudio"][index];
    audio["Mixed"] = true;
    audio["IPType"] = "IPV4";
    audio["IPV6"] = "FF15:0000:0000:0000:0000:0000:8000:0000";
}

bool hasEncoder(int channel, int subtype)
{
    return getComponentInstance<Media::IDevVideoEnc>(kLocalClass, {}, channel, 0, subtype) ||
           getComponentInstance<Media::IDevAudioEnc>(kLocalClass, {}, channel, subtype);
}

} // namespace

bool setDefaultConfig()
{
    const auto manager = getComponentInstance<Manager::IConfigManager>();
    if (!manager) {
        STREAM_LOG_STATIC(Error, "get config manager fail\n");
        return false;
    }
    manager->setDefault(CRtspConfig::kName, rtspDefaults());

    Json::Value multicast;
    manager->getDefault(CMulticastConfig::kName, multicast);
    const int channels = countDeviceChannels();
    int index = 0;
    for (int channel = 0; channel < channels; ++channel) {
        for (int subtype = 0; subtype < kMulticastSubtypes; ++subtype) {
            if (hasEncoder(channel, subtype))
                addMulticastStream(multicast, index++, channel, subtype);
        }
    }
    manager->setDefault(CMulticastConfig::kName, multicast);
    return true;
}

int countDeviceChannels()
{
    return std::max(Media::countVideoInputs().value_or(0), Media::countAudioInputs().value_or(0));
}

} // namespace Zarvo::StreamApp
