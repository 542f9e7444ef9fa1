#include "streamapp/source/StreamSourceFactory.h"

#include "infra/Immortal.h"
#include "infra/Text.h"
#include "infra/component/Component.h"
#include "streamapp/config/ConfigValue.h"
#include "streamapp/device/Inputs.h"
#include "streamapp/device/MagicBox.h"
#include "streamapp/encrypt/SvrEncryptCreater.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/source/LocalVodStreamSource.h"
#include "streamapp/source/OnvifFileStreamSource.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

#include <climits>
#include <cstring>

namespace Zarvo::StreamApp {
namespace {

struct LogicDeviceModels {
    std::mutex mutex;
    std::vector<std::string> names;
};

bool hasLogicDeviceManager(const std::string& model)
{
    auto& models = Infra::immortal<LogicDeviceModels>();
    const std::lock_guard lock(models.mutex);
    return std::ranges::count(models.names, model) != 0;
}

struct ChannelLayout {
    std::optional<int> localCount; ///< Nothing when the device has no component to ask.
    bool relayedFirst = false;
};

std::optional<ChannelLayout> readChannelLayout()
{
    std::optional<int> inputs = Media::countVideoInputs();
    Json::Value model;
    if (const auto box = Component::getComponentInstance<Manager::IMagicBox>()) {
        if (Json::Value defined; !inputs && box->getProductDefinition("VideoInputChannels", defined))
            inputs = ConfigValue(defined).asInt();
        if (!inputs) {
            STREAM_LOG_STATIC(Error, "getProductDefinition failed \n");
            return std::nullopt;
        }
        box->getProductDefinition("Device", model);
    }
    if (inputs)
        inputs = std::max(*inputs, 0);
    return ChannelLayout{inputs, hasLogicDeviceManager(ConfigValue(model).text())};
}

/// 0 when there is none.
int firstLocalChannel(const Component::TComPtr<Media::ILogicDeviceManager>& manager)
{
    const auto [local, remote] = manager->getChannelCounts();
    for (int channel = 0; channel < local + remote; ++channel) {
        Json::Value description;
        if (manager->getChannelDescription(channel, description) && ConfigValue(description)["Type"].text() == "Local")
            return channel;
    }
    return 0;
}

bool isRemoteLogicChannel(int& channel)
{
    const auto manager = Component::getComponentInstance<Media::ILogicDeviceManager>();
    if (!manager) {
        STREAM_LOG_STATIC(Error, "Get Logic Device Manager Failed\n");
        return false;
    }
    const int remoteCount = firstLocalChannel(manager);
    if (channel <= remoteCount)
        return true;
    channel -= remoteCount;
    return false;
}

Component::TComPtr<ISvrEncryptCreater> requireEncryptCreater(const std::string& sourceName)
{
    auto creator = getSvrEncryptCreater();
    if (!creator)
        STREAM_LOG_STATIC(Error, "%s createComponentObject<ISvrEncryptCreater>  failed!\n", sourceName.c_str());
    return creator;
}

/// False when the server has none. Who asks for encryption never gets the stream in the clear.
bool giveServerKey(const Component::TComPtr<ISvrEncryptCreater>& creator, StreamSvr::DataSourceType type)
{
    const StreamClientEncryptInfo setting = CRtspServiceLoader::instance().settings().encryption;
    return setting.keyExchangeType != StreamClientEncryptInfo::kNotConfigured &&
           creator->SetEncryptInfo(type, {setting.psk, strnlen(setting.psk, sizeof setting.psk)});
}

} // namespace

void setLogicDeviceModels(std::vector<std::string> models)
{
    auto& kept = Infra::immortal<LogicDeviceModels>();
    const std::lock_guard lock(kept.mutex);
    kept.names = std::move(models);
}

int deviceChannelOf(int remoteChannel)
{
    const auto layout = readChannelLayout();
    if (layout && !layout->localCount)
        STREAM_LOG_STATIC(Error, "get IMagicBox failed \n");
    if (!layout || !layout->localCount)
        return 0;
    return layout->relayedFirst ? remoteChannel
                                : std::min(remoteChannel, INT_MAX - *layout->localCount) + *layout->localCount;
}

bool isRemoteChannel(int& channel)
{
    const auto layout = readChannelLayout();
    if (!layout)
        return false;
    if (layout->relayedFirst)
        return isRemoteLogicChannel(channel);

    const int localCount = layout->localCount.value_or(0);
    STREAM_LOG_STATIC(Info, "local_channel_num:%d, req_channel:%d\n", localCount, channel);
    if (channel <= localCount)
        return false;
    channel -= localCount;
    return true;
}

std::shared_ptr<StreamSvr::ILiveStreamSource> createLiveSource(const std::string& srcId)
{
    RtspUrlInfo url;
    if (!parseUrlContent(srcId, url)) {
        STREAM_LOG_STATIC(Error, "parse srcId(%s) failed\n", maskSecrets(srcId).c_str());
        return nullptr;
    }
    int channel = url.channel;
    const bool remote = isRemoteChannel(channel);
    const auto numbered = [&](const auto& source) -> std::shared_ptr<StreamSvr::ILiveStreamSource> {
        return source && source->SetChannelNo(url.channel) == 0 ? source : nullptr;
    };
    if (!asksForEncryption(srcId)) {
        STREAM_LOG_STATIC(Info, "create %s live stream source, channel=%d, stream=%d\n", remote ? "remote" : "local",
                          channel, url.subtype);
        return remote ? numbered(CRemoteLiveStreamSource::create(channel, url.subtype))
                      : numbered(CLocalLiveStreamSource::create(channel, url.subtype));
    }

    const char* kind = remote ? "remote live" : "live";
    STREAM_LOG_STATIC(Info, "create encrypt %s stream source, channel=%d, stream=%d\n", kind, channel, url.subtype);
    const std::string name = Infra::formatString("<channel:%d, subtype:%d>", channel, url.subtype);
    const auto creator = requireEncryptCreater(name);
    if (!creator)
        return nullptr;
    const auto source = remote ? numbered(creator->createRemoteLiveStreamSource(channel, url.subtype, srcId))
                               : numbered(creator->createLiveStreamSource(channel, url.subtype, srcId));
    if (!source)
        STREAM_LOG_STATIC(Error, "%s create encrypt %s streamsource failed!\n", name.c_str(), kind);
    else if (!giveServerKey(creator, StreamSvr::DataSourceType::Live))
        STREAM_LOG_STATIC(Error, "unsupport encrypt for %s streamsource%s\n", kind, name.c_str());
    else
        return source;
    return nullptr;
}

std::shared_ptr<StreamSvr::IVodStreamSource> createVodSource(const std::string& srcId)
{
    const std::string name = maskSecrets(srcId);
    if (!asksForEncryption(srcId)) {
        if (contains(srcId, "token="))
            return COnvifFileStreamSource::create(srcId);
        STREAM_LOG_STATIC(Info, "create local vod stream source, srcId=%s\n", name.c_str());
        return CLocalVodStreamSource::create(srcId);
    }

    STREAM_LOG_STATIC(Info, "create encrypt vod stream source, srcId=%s\n", name.c_str());
    const auto creator = requireEncryptCreater("<srcId=" + name + ">");
    if (!creator)
        return nullptr;
    const auto source = creator->createVodStreamSource(srcId);
    if (!source)
        STREAM_LOG_STATIC(Error, "create encrypt vod stream source failed, srcId=%s\n", name.c_str());
    else if (!giveServerKey(creator, StreamSvr::DataSourceType::Vod))
        STREAM_LOG_STATIC(Error, "unsupport encrypt for live streamsource, srcId=%s\n", name.c_str());
    else
        return source;
    return nullptr;
}

} // namespace Zarvo::StreamApp
