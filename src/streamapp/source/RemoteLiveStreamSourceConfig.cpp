// Where a relayed channel comes from, and what happens when that changes.
#include "infra/component/Component.h"
#include "streamapp/device/Inputs.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/source/RemoteLiveStreamSource.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using Component::ServerInfo;
using Stream::IStreamSource;

namespace {

constexpr uint16_t kLoginTimeoutMs = 2000;

/// How the devices of one protocol are reached.
struct Route {
    std::string classId;
    std::string urlRule;
    std::string loginProtocol;
};

Route routeOf(const std::string& protocol)
{
    if (protocol == "Zarvo2" || protocol == "Private" || protocol == "Private2")
        return {"Zarvo2.MediaRealStream", "Zarvo", "Zarvo2.0-ZVIP"};
    if (protocol == "Zarvo3" || protocol == "Private3")
        return {"Rtsp.MediaRealStream", "Zarvo", "Zarvo3.0-RPC"};
    return {protocol + ".MediaRealStream", protocol, ""};
}

ServerInfo serverOf(const RemoteDeviceEntry& device, int subtype)
{
    return {.address = device.address,
            .port = static_cast<uint16_t>(device.port),
            .timeoutMs = kLoginTimeoutMs,
            .userName = device.userName,
            .password = device.password,
            .protocol = routeOf(device.protocolType).loginProtocol,
            .streamUrl = subtype == 0 ? device.mainStreamUrl : device.extraStreamUrl,
            .subtype = subtype,
            .transport = device.serviceType == "UDP" ? ServerInfo::Transport::Udp : ServerInfo::Transport::Tcp};
}

} // namespace

CRemoteLiveStreamSource::StreamPtr CRemoteLiveStreamSource::openStream()
{
    // A recorder pulls its cameras' streams anyway, and offers them as its own.
    if (m_channelNo >= 0 && Media::countVideoInputs().value_or(0) <= 0) {
        if (auto own = Component::getComponentInstance<IStreamSource>(Stream::kLocalRealStream, {}, m_channelNo,
                                                                      m_subtype, "Zarvo3")) {
            STREAM_LOG(Info, "streamsource paramters:channel=%d, subtype=%d, streamsourc=%p, class_id = \"%s\"\n",
                       m_channelNo, m_subtype, static_cast<void*>(own.get()), Stream::kLocalRealStream.data());
            return own;
        }
    }
    STREAM_LOG(Info, "<channel:%d, stream:%d> get IStreamSource failed, classID = \"%s\", error_no[%d]\n", m_channel,
               m_subtype, Stream::kLocalRealStream.data(), Infra::getLastErrorCode());
    if (!readConfig()) {
        STREAM_LOG(Error, "get server info failed\n");
        return {};
    }

    std::unique_lock lock(m_mutex);
    const int channel = m_remoteChannel.channel;
    const ServerInfo server = serverOf(m_remoteDevice, m_subtype);
    const Route route = routeOf(m_remoteDevice.protocolType);
    lock.unlock();
    auto source =
        Component::getComponentInstance<IStreamSource>(route.classId, server, channel, m_subtype, route.urlRule);
    if (source) {
        STREAM_LOG(Info, "streamsource paramters:channel=%d,subtype=%d, streamsourc=%p, url_rule = %s, class_id = %s\n",
                   channel, m_subtype, static_cast<void*>(source.get()), maskSecrets(route.urlRule).c_str(),
                   maskSecrets(route.classId).c_str());
    } else {
        STREAM_LOG(Error, "<channel1:%d, stream1:%d> get IStreamSource failed, classID = %s, error_no[%d]\n", channel,
                   m_subtype, maskSecrets(route.classId).c_str(), Infra::getLastErrorCode());
    }
    return source;
}

bool CRemoteLiveStreamSource::readConfig()
{
    const auto refuse = [this](const char* reason) {
        STREAM_LOG(Error, "%s\n", reason);
        return false;
    };
    const ConfigObserverProc observer(&CRemoteLiveStreamSource::on_remote_config, this);
    m_configSupplier = CConfigSupplier::create();
    if (!m_configSupplier || m_configSupplier->attach(CRemoteChannelsConfig::kName, observer) < 0)
        return refuse("register remote channel observer failed.");
    if (m_configSupplier->attach(CRemoteDevicesConfig::kName, observer) < 0)
        return refuse("register remote device observer failed.");
    if (m_configSupplier->getConfig(CRemoteChannelsConfig::kName) < 0 ||
        m_configSupplier->getConfig(CRemoteDevicesConfig::kName) < 0)
        return refuse("init config failed.");

    const std::lock_guard lock(m_mutex);
    if (!m_remoteChannel.enable)
        STREAM_LOG(Warn, "channel[%d] is disable.\n", m_channel);
    return m_remoteChannel.enable;
}

void CRemoteLiveStreamSource::on_remote_config(const std::string& /*name*/, const ConfigItemPtr& item)
{
    std::unique_lock lock(m_mutex);
    if (const auto* channels = dynamic_cast<const CRemoteChannelsConfig*>(item.get()))
        applyChannels(*channels);
    else if (const auto* devices = dynamic_cast<const CRemoteDevicesConfig*>(item.get()))
        applyDevices(*devices);
    raiseQueuedEvents(lock);
}

void CRemoteLiveStreamSource::applyChannels(const CRemoteChannelsConfig& config)
{
    if (m_channel >= std::ssize(config.channels)) {
        STREAM_LOG(Error, "remote channel config, config channel nums=%zu, req channel=%d \n", config.channels.size(),
                   m_channel);
        return;
    }
    const RemoteChannelEntry before = std::exchange(m_remoteChannel, config.channels[m_channel]);
    if (m_state == State::Running && (!m_remoteChannel.enable || m_remoteChannel.device != before.device)) {
        STREAM_LOG(Info, "source (channel:%d) disabled.\n", m_channel);
        queueEvent(StreamSvr::streamEventInitSdpFailed);
    }
}

void CRemoteLiveStreamSource::applyDevices(const CRemoteDevicesConfig& config)
{
    const auto device = std::ranges::find(config.devices, m_remoteChannel.device, &RemoteDeviceEntry::name);
    if (device == config.devices.end()) {
        STREAM_LOG(Error, "devicesId can't find DeviceId=%s, req channel=%d \n", m_remoteChannel.device.c_str(),
                   m_channel);
        return;
    }
    const auto place = [](const RemoteDeviceEntry& entry) {
        return std::tie(entry.address, entry.port, entry.protocolType);
    };
    if (m_state == State::Running && place(*device) != place(m_remoteDevice))
        queueEvent(StreamSvr::streamEventInitSdpFailed);
    else
        m_remoteDevice = *device;
}

} // namespace Zarvo::StreamApp
