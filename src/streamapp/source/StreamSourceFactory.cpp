#include "streamapp/source/StreamSourceFactory.h"

#include "infra/Immortal.h"
#include "infra/component/Component.h"
#include "streamapp/config/ConfigValue.h"
#include "streamapp/device/Inputs.h"
#include "streamapp/device/MagicBox.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamapp/source/LocalLiveStreamSource.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

#include <climits>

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
    if (isRemoteChannel(channel)) {
        STREAM_LOG_STATIC(Error, "channel:%d  invalid \n", url.channel);
        return nullptr;
    }
    // Who asks for encryption never gets the stream in the clear.
    if (contains(srcId, "&encrypt=1")) {
        STREAM_LOG_STATIC(Error, "unsupport encrypt for live streamsource<channel:%d, subtype:%d>\n", channel,
                          url.subtype);
        return nullptr;
    }
    STREAM_LOG_STATIC(Info, "create local live stream source, channel=%d, stream=%d\n", channel, url.subtype);
    const auto source = CLocalLiveStreamSource::create(channel, url.subtype);
    return source && source->SetChannelNo(url.channel) == 0 ? source : nullptr;
}

} // namespace Zarvo::StreamApp
