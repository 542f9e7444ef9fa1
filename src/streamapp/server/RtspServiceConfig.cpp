// The loader's settings, as the application and the device's configuration change them.
#include "infra/component/Component.h"
#include "streamapp/multicast/MulticastService.h"
#include "streamapp/server/ConsoleCommand.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/server/SessionEventHandler.h"
#include "streamapp/source/LocalOnvifTalkStreamSink.h"
#include "streamapp/source/StreamSourceFactory.h"
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/util/FrameStateConfig.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstring>
#include <utility>

namespace Zarvo::StreamApp {

namespace {

constexpr const char* kFollowedItems[] = {CRtspConfig::kName,   CUserGlobalConfig::kName,
                                          CEncodeConfig::kName, CMulticastConfig::kName,
                                          CNtpConfig::kName,    CRemoteChannelsConfig::kName};

template <typename Proc>
void setIfEmpty(Proc& proc, const std::type_identity_t<Proc>& fallback)
{
    if (!proc)
        proc = fallback;
}

template <typename Item>
void tellMulticastServices(bool (IMulticastService::*operation)(const Item&), const Item& item)
{
    for (const Component::ClassID classId : {IMulticastService::kTsClass, IMulticastService::kUdpClass}) {
        if (const auto service = Component::getComponentInstance<IMulticastService>(classId))
            (service.get()->*operation)(item);
        else
            STREAM_LOG_STATIC(Error, "Component::getComponentInstance<I%sService> failed! \n", classId.data());
    }
}

} // namespace

ServerSettings CRtspServiceLoader::settings() const
{
    const std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

int CRtspServiceLoader::setConfig(RtspSvrConfigType type, const std::any& value)
{
    std::unique_lock settingsLock(m_settingsMutex);
    const StreamClientEncryptInfo before = m_settings.encryption;
    const auto change = m_settings.set(type, value);
    if (change == ServerSettings::Change::Refused)
        return -1;
    if (type == RtspSvrConfigHandleLostFrame)
        StreamSvr::setFrameTimingFlag(m_settings.handleLostFrame);
    const StreamClientEncryptInfo encryption = m_settings.encryption;
    settingsLock.unlock();

    if (std::memcmp(&before, &encryption, sizeof encryption) != 0)
        m_encryptObservers.notify(encryption);
    if (change == ServerSettings::Change::StoredForNow) {
        const std::lock_guard lock(m_mutex);
        pushSettings();
    }
    return 0;
}

int CRtspServiceLoader::getConfig(RtspSvrConfigType type, std::any& value) const
{
    std::any stored = settings().get(type);
    if (!stored.has_value())
        return -1;
    value = std::move(stored);
    return 0;
}

int CRtspServiceLoader::initConfig()
{
    const std::lock_guard lock(m_initMutex);
    if (m_configInitialised) {
        STREAM_LOG(Warn, "config has been inited \n");
        return 0;
    }
    if (!m_supplier) {
        STREAM_LOG(Warn, "config supplier create failed\n");
    } else if (!readDeviceConfig()) {
        STREAM_LOG(Error, "Init cfg failed\n");
        return -1;
    }
    installDefaultProcs();
    registerConsoleCommand();
    m_configInitialised = true;
    return 0;
}

bool CRtspServiceLoader::readDeviceConfig()
{
    for (const char* name : kFollowedItems) {
        if (m_supplier->attach(name, {&CRtspServiceLoader::onConfigChanged, this}) < 0) {
            STREAM_LOG(Error, "register config(%s) observe failed.\n", name);
            return false;
        }
        if (m_supplier->getConfig(name) < 0) {
            STREAM_LOG(Error, "init config (%s) failed.\n", name);
            return false;
        }
    }
    // These are taken once. A document that is silent on them leaves the defaults, or the application's limit.
    const std::lock_guard lock(m_mutex);
    const std::lock_guard settingsLock(m_settingsMutex);
    if (m_rtspItem.startPort != 0 || m_rtspItem.endPort != 0) {
        m_settings.rtpStartPort = m_rtspItem.startPort;
        m_settings.rtpEndPort = m_rtspItem.endPort;
    }
    if (m_rtspItem.maxConnections > 0)
        m_settings.maxConns = m_rtspItem.maxConnections;
    return true;
}

void CRtspServiceLoader::installDefaultProcs()
{
    const std::lock_guard lock(m_settingsMutex);
    setIfEmpty(m_settings.eventProc, CSessionEventHandler::handleEvent);
    setIfEmpty(m_settings.urlMapProc, {&CRtspServiceLoader::mapUrl, this});
    setIfEmpty(m_settings.liveSourceProc, createLiveSource);
    setIfEmpty(m_settings.vodSourceProc, createVodSource);
    setIfEmpty(m_settings.streamSinkProc, CLocalOnvifTalkStreamSink::create);
    setIfEmpty(m_settings.transformatFactoryProc, StreamSvr::createServerTransformat);
}

std::optional<std::string> CRtspServiceLoader::mapUrl(std::string_view requestUrl) const
{
    const UrlMapProc external = settings().extUrlMapProc;
    const auto mapped = external ? external(requestUrl) : std::nullopt;
    return mapped ? mapped : m_urlFilter.filter(requestUrl);
}

template <typename Value>
bool CRtspServiceLoader::follow(Value RtspSvrConfig::*setting, const Value& value)
{
    std::unique_lock lock(m_settingsMutex);
    const bool changed = !(std::exchange(m_settings.*setting, value) == value);
    lock.unlock();
    if (changed)
        pushSettings();
    return changed;
}

void CRtspServiceLoader::onConfigChanged(const std::string& name, const ConfigItemPtr& item)
{
    if (name == CMulticastConfig::kName)
        return onMulticastConfig(dynamic_cast<const CMulticastConfig*>(item.get()));
    if (name == CRemoteChannelsConfig::kName)
        return onRemoteChannelConfig(dynamic_cast<const CRemoteChannelsConfig*>(item.get()));

    const std::lock_guard lock(m_mutex);
    if (const auto* rtsp = dynamic_cast<const CRtspConfig*>(item.get()))
        onRtspConfig(*rtsp);
    else if (const auto* encode = dynamic_cast<const CEncodeConfig*>(item.get()))
        follow(&RtspSvrConfig::enableSvc, encode->m_svcEnable);
    else if (const auto* ntp = dynamic_cast<const CNtpConfig*>(item.get()))
        follow(&RtspSvrConfig::timeZone, ntp->timeZone);
}

void CRtspServiceLoader::onMulticastConfig(const CMulticastConfig* item)
{
    if (!item) {
        STREAM_LOG(Error, "invalid multicast configuration\n");
        return;
    }
    std::unique_lock lock(m_mutex);
    const bool changed = follow(&RtspSvrConfig::multicast, *item);
    lock.unlock();
    if (changed)
        tellMulticastServices(&IMulticastService::setMulticastConfig, *item);
}

void CRtspServiceLoader::onRemoteChannelConfig(const CRemoteChannelsConfig* item)
{
    if (!item) {
        STREAM_LOG(Error, "invalid RemoteChannel configuration\n");
        return;
    }
    std::unique_lock lock(m_mutex);
    const bool changed = std::exchange(m_remoteChannelItem, *item) != *item;
    lock.unlock();
    if (changed)
        tellMulticastServices(&IMulticastService::onRemoteChannelConfig, *item);
}

void CRtspServiceLoader::onRtspConfig(const CRtspConfig& item)
{
    m_rtspItem = item;
    if (!isPort(item.port) || item.port == m_port)
        return;
    STREAM_LOG(Info, "new rtsp port=%d, old rtsp port=%d\n", item.port, m_port);
    if (m_listener)
        restart(item.port);
}

} // namespace Zarvo::StreamApp
