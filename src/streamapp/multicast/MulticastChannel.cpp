#include "streamapp/multicast/MulticastChannel.h"

#include "infra/Text.h"
#include "streamapp/multicast/MulticastDataChannel.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamapp/source/StreamSourceFactory.h"
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kTsPacketSize = 188;
constexpr int kTsMtu = 1460;
constexpr int kTsChannel = 0;

/// An unknown name means the last, the snapshot stream.
int subtypeOf(const std::string& streamType)
{
    const auto* name = std::find(kStreamTypeNames.begin(), kStreamTypeNames.end() - 1, streamType);
    return static_cast<int>(name - kStreamTypeNames.begin());
}

} // namespace

void CMulticastChannel::update(const MulticastEntry& entry)
{
    const std::lock_guard lock(m_mutex);
    if (std::exchange(m_entry, entry) == entry)
        STREAM_LOG(Info, "%s multicast config is not change .\n", m_name);
    else
        restart();
}

void CMulticastChannel::checkRemoteChannel(const CRemoteChannelsConfig& remote)
{
    const std::lock_guard lock(m_mutex);
    const auto relayed = std::ranges::find(remote.channels, m_entry.channel,
                                           [](const auto& entry) { return deviceChannelOf(entry.channel); });
    if (relayed == remote.channels.end())
        return;
    if (!relayed->enable)
        stop();
    else if (!m_session)
        restart();
}

void CMulticastChannel::restart()
{
    stop();
    if (m_entry.enable)
        start();
}

void CMulticastChannel::start()
{
    m_transport = CTransportChannelIndepent::create(workModeSendOnly);
    m_transport->setOption("PKTHDR", 0);
    m_session = std::make_unique<CMediaSession>(static_cast<IMediaEventObserver*>(this));
    m_session->init(m_transport);
    const std::string sourceId = Infra::formatString("cam/realmonitor?channel=%lld&subtype=%d", m_entry.channel + 1LL,
                                                     subtypeOf(m_entry.streamType));
    if (m_session->initDataSource(
            {.direction = DataDirection::Send, .sourceId = sourceId, .liveCreateProc = createLiveSource}) < 0)
        stop();
}

void CMulticastChannel::stop()
{
    m_session.reset();
    if (const auto transport = std::exchange(m_transport, nullptr))
        transport->destroy();
    m_running = false;
    ++m_stopCount;
}

int CMulticastChannel::onEvent(int event, StreamEventInfo* info)
{
    if (event != streamEventInitSdpSuccess && event != streamEventInitSdpChange)
        return 0;
    if (!info) {
        STREAM_LOG(Error, " data is NULL!\n");
        return -1;
    }
    m_tasks->post([weak = weak_from_this(), run = m_stopCount.load(), event, text = info->text] {
        if (const auto self = weak.lock()) {
            const std::lock_guard lock(self->m_mutex);
            if (run == self->m_stopCount)
                self->handleEvent(event, text);
        }
    });
    return 0;
}

void CMulticastChannel::handleEvent(int event, const std::string& text)
{
    if (event == streamEventInitSdpChange) {
        onSdpChange();
        return;
    }
    if (m_running)
        return;
    STREAM_LOG(Error, " streamEventInitSdpSuccess !!!\n");
    CSdpParser sdp;
    MediaPlayResponse response;
    if (sdp.attach(text) < 0)
        STREAM_LOG(Error, "sdpparser attach  fail! sdp:%s\n", text.c_str());
    else
        m_running = setUp(sdp) && m_session->playMedia({}, response) == 0 && m_session->startStreaming() >= 0;
    if (!m_running)
        stop();
}

std::optional<int> CMulticastChannel::findTrack(const CSdpParser& sdp, int index) const
{
    const SdpMediaType type = sdp.getMediaType(index);
    if ((type != SdpMediaType::Video && type != SdpMediaType::Audio) ||
        sdp.getMediaDirection(index) == SdpDirection::SendOnly)
        return std::nullopt;
    if (const int track = sdp.getTrackIdByControl(sdp.getMediaControl(index).value_or("")); isMediaIndex(track))
        return track;
    STREAM_LOG(Error, "index: %d trackID not find, sdp: %s \n", index, sdp.getSdp().c_str());
    return std::nullopt;
}

bool CMulticastChannel::configMedia(const MediaConfigInfo& config)
{
    if (MediaConfigResult result; m_session->configMedia(config, result) == 0)
        return true;
    STREAM_LOG(Error, " m_mediaSession configMedia  fail! i:%d\n", config.mediaIndex);
    return false;
}

bool CMulticastChannel::addDataChannel(int channelId, int index)
{
    const MulticastInfo group{m_entry.multicastAddr, isPort(m_entry.port) ? m_entry.port + index : 0, m_entry.ttl};
    const int bufferSize = CRtspServiceLoader::instance().settings().udpSndBufLen;
    const auto result = addMulticastDataChannel(*m_transport, channelId, group, bufferSize);
    if (result == DataChannelResult::NoSocket) {
        STREAM_LOG(Error, "CSockDgram sock Open fail! addr[%s:%d], ttl=%d\n", group.address.c_str(), group.port,
                   group.ttl);
    }
    return result == DataChannelResult::Added;
}

bool CUdpMulticastChannel::setUp(const CSdpParser& sdp)
{
    for (int index = 0; index < sdp.getMediaCount(); ++index) {
        const auto track = findTrack(sdp, index);
        if (!track)
            continue;
        const MediaConfigInfo config{.mediaIndex = *track,
                                     .direction = DataDirection::Send,
                                     .rtpChannel = index,
                                     .packetType = SessionPacketType::RawPayload,
                                     .sourceTransformatProc = createServerTransformat};
        if (!configMedia(config) || !addDataChannel(index, index))
            return false;
    }
    return true;
}

bool CTsMulticastChannel::setUp(const CSdpParser& sdp)
{
    m_transport->setOption("PKTSIZE", kTsPacketSize);
    m_transport->setOption("MTU", kTsMtu);

    const bool withAudio = sdp.getAudioEncodeType() == SdpAudioCodec::Aac;
    std::optional<int> first;
    for (int index = 0; index < sdp.getMediaCount(); ++index) {
        const auto track = findTrack(sdp, index);
        if (!track || (sdp.getMediaType(index) == SdpMediaType::Audio && !withAudio))
            continue;
        const MediaConfigInfo config{.mediaIndex = *track,
                                     .direction = DataDirection::Send,
                                     .rtpChannel = kTsChannel,
                                     .packetType = SessionPacketType::Ts,
                                     .packetSize = kTsPacketSize};
        if (configMedia(config) && !first)
            first = index;
    }
    return first && addDataChannel(kTsChannel, *first);
}

/// The stream's tables name its codecs.
void CTsMulticastChannel::onSdpChange()
{
    STREAM_LOG(Error, " streamEventInitSdpChange !!!\n");
    restart();
}

} // namespace Zarvo::StreamApp
