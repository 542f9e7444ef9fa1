#include "streamapp/multicast/RtspMulticastChannel.h"

#include "streamapp/multicast/MulticastDataChannel.h"
#include "streamapp/server/RtspSvrConfig.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

StreamEventProc eventProcOf(IMediaEventObserver* user)
{
    using Slot = int (IMediaEventObserver::*)(int, StreamEventInfo*);
    return {static_cast<Slot>(&IMediaEventObserver::onEvent), user};
}

} // namespace

CRtspMulticastChannel::~CRtspMulticastChannel()
{
    STREAM_LOG(Info, "~CRtspMulticastChannel\n");
    CMediaSession::stopMedia(kAllMedia);
    for (const MulticastTransportEntry& entry : m_entries)
        entry.transport->destroy();
}

int CRtspMulticastChannel::addUser(User* user)
{
    const int users = user ? m_users.attach(eventProcOf(user)) : -1;
    if (users < 0)
        return -1;
    const std::lock_guard lock(m_operationMutex);
    ++m_playCount;
    return users;
}

int CRtspMulticastChannel::delUser(User* user)
{
    const int users = user ? m_users.detach(eventProcOf(user)) : -1;
    STREAM_LOG(Info, "delref : session = %p, m_userNum = %d\n", static_cast<void*>(user), users);
    return users;
}

int CRtspMulticastChannel::initSharedDataSource(User* user, const MediaSourceInfo& info)
{
    std::unique_lock lock(m_eventMutex);
    const SourceState state = m_sourceState;
    const int event = m_lastEvent;
    StreamEventInfo description = m_description;
    if (state == SourceState::Idle)
        m_sourceState = SourceState::Requested;
    lock.unlock();

    if (state == SourceState::Idle) {
        const std::lock_guard operation(m_operationMutex);
        if (initDataSource(info) < 0)
            onEvent(streamEventInitSdpFailed, static_cast<StreamEventInfo*>(nullptr));
    } else if (state == SourceState::Answered && user) {
        if (event == streamEventSourceReady)
            user->onEvent(streamEventInitSdpSuccess, &description);
        user->onEvent(event, &description);
    }
    return 0;
}

int CRtspMulticastChannel::onEvent(int event, StreamEventInfo* info)
{
    {
        const std::lock_guard lock(m_eventMutex);
        if (event != streamEventInitSdpChange && event != streamEventSdpWillChange)
            m_lastEvent = event;
        if (info && (event == streamEventInitSdpSuccess || event == streamEventInitSdpChange))
            m_description = *info;
        m_sourceState = SourceState::Answered;
    }
    m_users.notify(event, info);
    return 0;
}

CRtspMulticastChannel::Entries::iterator CRtspMulticastChannel::findEntry(const MulticastInfo& destination,
                                                                          int channelId)
{
    // The TTL does not make another destination: its group would get every packet twice.
    return std::ranges::find_if(m_entries, [&](const MulticastTransportEntry& entry) {
        return entry.channelId == channelId && entry.destination.address == destination.address &&
               entry.destination.port == destination.port;
    });
}

bool CRtspMulticastChannel::addTransport(const MulticastInfo& destination, int channelId)
{
    const std::lock_guard lock(m_transportMutex);
    if (const auto entry = findEntry(destination, channelId); entry != m_entries.end()) {
        ++entry->userCount;
        return true;
    }
    // A transport has one destination for each channel.
    const bool shared =
        !m_entries.empty() && std::ranges::count(m_entries, channelId, &MulticastTransportEntry::channelId) == 0;
    const auto transport = shared ? m_entries.front().transport : CTransportChannelIndepent::create(workModeSendOnly);
    const auto result = addMulticastDataChannel(*transport, channelId, destination, sessionConfig()->udpSndBufLen);
    if (result == DataChannelResult::NoSocket)
        STREAM_LOG(Error, "sock->Open fail! addr[%s:%d]\n", destination.address.c_str(), destination.port);
    if (result != DataChannelResult::Added)
        return false;
    m_entries.push_back({destination, channelId, transport});
    return true;
}

bool CRtspMulticastChannel::removeTransport(const MulticastInfo& destination, int channelId)
{
    const std::lock_guard lock(m_transportMutex);
    const auto entry = findEntry(destination, channelId);
    if (entry == m_entries.end() || --entry->userCount > 0)
        return true;
    const auto transport = entry->transport;
    m_entries.erase(entry);
    transport->removeDataChannel(channelId);
    if (std::ranges::count(m_entries, transport, &MulticastTransportEntry::transport) == 0)
        transport->destroy();
    return true;
}

int CRtspMulticastChannel::setTransportStrategy(const std::shared_ptr<CTransportStrategy>& strategy)
{
    const auto takes = [&](const auto& entry) { return entry.transport->setTransStrategyProcessor(strategy) == 0; };
    const std::lock_guard lock(m_transportMutex);
    return std::ranges::any_of(m_entries, takes) ? 0 : -1;
}

void CRtspMulticastChannel::onMediaPacket(int mediaIndex, const CMediaFrame& packet)
{
    const std::lock_guard lock(m_transportMutex);
    for (const MulticastTransportEntry& entry : m_entries) {
        if (entry.channelId == 2 * mediaIndex)
            entry.transport->sendMedia(packet, entry.channelId);
    }
}

int CRtspMulticastChannel::configMedia(const MediaConfigInfo& config, MediaConfigResult& result)
{
    const std::lock_guard lock(m_operationMutex);
    if (m_packetType.value_or(config.packetType) != config.packetType || CMediaSession::configMedia(config, result) < 0)
        return -1;
    m_packetType = config.packetType;
    return 0;
}

int CRtspMulticastChannel::playMedia(const MediaPlayInfo& play, MediaPlayResponse& response)
{
    const std::lock_guard lock(m_operationMutex);
    return CMediaSession::playMedia(play, response);
}

int CRtspMulticastChannel::startStreaming(const DataProc& /*ignored*/)
{
    const std::lock_guard lock(m_operationMutex);
    return CMediaSession::startStreaming({&CRtspMulticastChannel::onMediaPacket, this});
}

int CRtspMulticastChannel::stopMedia(int mediaIndex)
{
    const std::lock_guard lock(m_operationMutex);
    if (mediaIndex != kAllMedia || --m_playCount != 0)
        return 0;
    CMediaSession::stopMedia(kAllMedia);
    m_packetType.reset();
    const std::lock_guard eventLock(m_eventMutex);
    m_sourceState = SourceState::Idle;
    return 0;
}

} // namespace Zarvo::StreamApp
