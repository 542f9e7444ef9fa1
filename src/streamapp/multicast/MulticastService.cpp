#include "streamapp/multicast/MulticastService.h"

#include "infra/Immortal.h"
#include "streamapp/ComponentFactory.h"
#include "streamapp/multicast/MulticastChannel.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

struct TsKind {
    using Channel = CTsMulticastChannel;
    static constexpr const char* kName = "ts";
    static constexpr std::string_view kVersionName = "TsMulticastService";
    static constexpr auto kList = &CMulticastConfig::m_ts_multicast;
    static constexpr bool kUnchangedResult = true;
};

struct UdpKind {
    using Channel = CUdpMulticastChannel;
    static constexpr const char* kName = "udp";
    static constexpr std::string_view kVersionName = "UdpMulticastService";
    static constexpr auto kList = &CMulticastConfig::m_udp_multicast;
    static constexpr bool kUnchangedResult = false;
};

template <class Kind>
class TMulticastService final : public IMulticastService {
public:
    static IMulticastService* instance() { return &Infra::immortal<TMulticastService>(); }

    void destroy() override {}
    Component::ComponentVersion getVersion() const override
    {
        return {Kind::kVersionName, 1, 0, 0, "$Rev: 0 $", "Apr  6 2016"};
    }

    bool onRemoteChannelConfig(const CRemoteChannelsConfig& remote) override
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& channel : m_channels)
            channel->checkRemoteChannel(remote);
        return true;
    }

    bool setMulticastConfig(const CMulticastConfig& config) override
    {
        const std::vector<MulticastEntry>& entries = config.*Kind::kList;
        if (entries.empty()) {
            STREAM_LOG(Error, "multCfg.m_%s_element_size is 0!\n", Kind::kName);
            return false;
        }
        const std::lock_guard lock(m_mutex);
        if (std::exchange(m_config, config) == config) {
            STREAM_LOG(Warn, "m_%sMulticastInfo is same as multCfg! no changed!\n", Kind::kName);
            return Kind::kUnchangedResult;
        }
        for (size_t index = 0; index < entries.size(); ++index) {
            if (index == m_channels.size())
                m_channels.push_back(std::make_shared<typename Kind::Channel>());
            m_channels[index]->update(entries[index]);
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<CMulticastChannel>> m_channels;
    CMulticastConfig m_config;
};

using CTsMulticastService = TMulticastService<TsKind>;
using CUdpMulticastService = TMulticastService<UdpKind>;

} // namespace

void initStreamAppTsMulticastServiceComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppTsMulticastServiceComponent \n");
    static TComponentFactory<IMulticastService> factory(IMulticastService::kTsClass, CTsMulticastService::instance);
}

void initStreamAppUdpMulticastServiceComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppUdpMulticastServiceComponent \n");
    static TComponentFactory<IMulticastService> factory(IMulticastService::kUdpClass, CUdpMulticastService::instance);
}

} // namespace Zarvo::StreamApp
