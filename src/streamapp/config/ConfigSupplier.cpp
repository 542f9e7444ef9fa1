#include "streamapp/config/ConfigSupplier.h"

#include "infra/LastError.h"
#include "infra/Print.h"
#include "infra/component/Component.h"
#include "streamapp/config/ConfigReaders.h"
#include "streamapp/config/DefaultConfig.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

#include <algorithm>

namespace Zarvo::StreamApp {
namespace {

template <auto read>
ConfigItemPtr makeItem(ConfigValue content)
{
    return std::make_shared<decltype(read(content))>(read(content));
}

bool isRemote(const std::string& name)
{
    return name == CRemoteChannelsConfig::kName || name == CRemoteDevicesConfig::kName;
}

void logNoManager(const std::string& name)
{
    const int error = Infra::getLastErrorCode();
    if (name == CNtpConfig::kName)
        Infra::printError("%s:%d get config manager fail, errno=%d \n", __FILE_NAME__, __LINE__, error);
    else
        STREAM_LOG_STATIC(Error, "%sget config manager fail, errno=%d \n", name == CEncodeConfig::kName ? " " : "",
                          error);
}

void logMissing(const std::string& name, const char* complaint)
{
    if (name == CNtpConfig::kName)
        Infra::printError("%s:%d %s", __FILE_NAME__, __LINE__, complaint);
    else if (name == CUserGlobalConfig::kName)
        STREAM_LOG_STATIC(Info, "%s", complaint);
    else
        STREAM_LOG_STATIC(Error, "%s", complaint);
}

} // namespace

struct CConfigSupplier::Document {
    enum class WhenMissing { Fail, EmptyItem, EmptyItemForGood };

    const char* name;
    ConfigItemPtr (*makeItem)(ConfigValue); ///< Null for "Encode", which makes several.
    const char* complaint;
    WhenMissing whenMissing = WhenMissing::Fail;
};

const CConfigSupplier::Document* CConfigSupplier::findDocument(const std::string& name)
{
    using enum Document::WhenMissing;
    static constexpr Document kDocuments[] = {
        {CRtspConfig::kName, makeItem<readRtspConfig>, "get RTSP config failed \n"},
        {CQosConfig::kName, makeItem<readQosConfig>, "get Qos config failed \n"},
        {CNtpConfig::kName, makeItem<readNtpConfig>, "get NTP config failed \n"},
        {CUserGlobalConfig::kName, makeItem<readUserGlobalConfig>,
         "get UserGlobal config failed ,it may be no this config yet. \n", EmptyItemForGood},
        {CMulticastConfig::kName, makeItem<readMulticastConfig>, "get Multicast config failed \n", EmptyItem},
        {CRemoteChannelsConfig::kName, makeItem<readRemoteChannelsConfig>, " get RemoteChannel config failed \n"},
        {CRemoteDevicesConfig::kName, makeItem<readRemoteDevicesConfig>, " get RemoteDevice config failed \n"},
        {CEncodeConfig::kName, nullptr, " get encode config failed \n"},
    };
    const Document* document = std::ranges::find(kDocuments, name, &Document::name);
    return document != std::end(kDocuments) ? document : nullptr;
}

std::unique_ptr<CConfigSupplier> CConfigSupplier::create()
{
    static std::atomic_flag defaultsTried;
    if (!defaultsTried.test_and_set() && !setDefaultConfig()) {
        STREAM_LOG_STATIC(Error, "set default config failed\n");
        return nullptr;
    }
    return std::unique_ptr<CConfigSupplier>(new CConfigSupplier);
}

CConfigSupplier::~CConfigSupplier()
{
    // Also the names that were read without an observer: their handlers point here just the same.
    std::unique_lock lock(m_mutex);
    while (!m_subscriptions.empty()) {
        const std::string name = m_subscriptions.begin()->first;
        lock.unlock();
        unsubscribe(name);
        lock.lock();
    }
}

int CConfigSupplier::attach(const std::string& name, const ConfigObserverProc& proc)
{
    if (name.empty() || !proc)
        return -1;
    const std::lock_guard lock(m_mutex);
    m_observers[name] = proc;
    return 0;
}

int CConfigSupplier::getConfig(const std::string& name)
{
    using enum Document::WhenMissing;
    const Document* document = findDocument(name);
    if (!document)
        return 0;
    const auto manager = Component::getComponentInstance<Manager::IConfigManager>();
    if (!manager) {
        logNoManager(name);
        return -1;
    }

    Json::Value content;
    const bool found = (name == CEncodeConfig::kName && manager->getAlternateConfig(name, content)) ||
                       manager->getConfig(name, content);
    if (!found) {
        logMissing(name, document->complaint);
        if (document->whenMissing == Fail)
            return -1;
        content = Json::nullValue;
    }

    if (isRemote(name))
        deliver(*document, content);
    if (found || document->whenMissing == EmptyItem)
        subscribe(*manager.get(), *document);
    if (!isRemote(name))
        deliver(*document, content);
    return 0;
}

int CConfigSupplier::detach(const std::string& name, const ConfigObserverProc& proc)
{
    if (name.empty() || !proc)
        return -1;
    if (const std::lock_guard lock(m_mutex); m_observers.erase(name) == 0) {
        STREAM_LOG(Error, "can't find configName=%s\n", name.c_str());
        return -1;
    }
    if (isRemote(name)) {
        unsubscribe(CRemoteChannelsConfig::kName);
        unsubscribe(CRemoteDevicesConfig::kName);
    } else {
        unsubscribe(name);
    }
    return 0;
}

void CConfigSupplier::subscribe(Manager::IConfigManager& manager, const Document& document)
{
    const Manager::ConfigManagerProc handler = [this, &document](const Json::Value& content, int& /*verdict*/) {
        deliver(document, content);
    };
    if (const std::lock_guard lock(m_mutex); !m_subscriptions.emplace(document.name, handler).second)
        return;
    manager.attach(document.name, handler);
}

void CConfigSupplier::unsubscribe(const std::string& name)
{
    std::unique_lock lock(m_mutex);
    const auto subscription = m_subscriptions.extract(name);
    lock.unlock();
    if (!subscription)
        return;
    if (const auto manager = Component::getComponentInstance<Manager::IConfigManager>())
        manager->detach(name, subscription.mapped(), true);
}

void CConfigSupplier::deliver(const Document& document, const Json::Value& content)
{
    const std::lock_guard lock(m_mutex);
    if (!m_observers.contains(document.name))
        return;
    if (document.makeItem)
        notify(document.name, document.makeItem(ConfigValue(content)));
    else
        deliverEncodeItems(content);
}

void CConfigSupplier::deliverEncodeItems(const Json::Value& content)
{
    const ConfigValue channels(content);
    const auto deliverChannel = [&](int channel) {
        if (const auto item = readEncodeConfig(channels, channel))
            notify(CEncodeConfig::kName, std::make_shared<CEncodeConfig>(*item));
    };
    if (const int only = m_channel; only >= 0) {
        STREAM_LOG(Info, "notifySingleEncodeConfig, channel:%d\n", only);
        deliverChannel(only);
        return;
    }
    const int count = std::min(countDeviceChannels(), channels.size());
    for (int channel = 0; channel < count; ++channel)
        deliverChannel(channel);
}

void CConfigSupplier::notify(const std::string& name, const ConfigItemPtr& item)
{
    const auto entry = m_observers.find(name);
    if (entry == m_observers.end())
        return;
    const ConfigObserverProc observer = entry->second; // It may detach itself.
    observer(name, item);
}

} // namespace Zarvo::StreamApp
