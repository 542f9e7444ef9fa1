// A session's media: the tracks, decryption, the back channel, and the media session's events.
#include "infra/Text.h"
#include "streamapp/client/MediaAdapterFactory.h"
#include "streamapp/client/MikeyAdapter.h"
#include "streamapp/client/OnvifTalkStreamSource.h"
#include "streamapp/client/RtspClientSessionImpl.h"
#include "streamsvr/media/transformat/ServerTransformat.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/protocol/ZVSeparator.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kMaxPacketSize = 1460;

StreamEventInfo describing(std::string_view sdp)
{
    StreamEventInfo info(sdp, 0);
    info.kind = kSelectMediaByOrder;
    return info;
}

int findTalkMedium(const CSdpParser& sdp)
{
    for (int index = 0; index < sdp.getMediaCount(); ++index) {
        if (sdp.getMediaDirection(index) == SdpDirection::SendOnly)
            return index;
    }
    return kNoMedia;
}

SessionPacketType sessionPacketTypeOf(RtspPacketType type, bool interleaved)
{
    if (type == RtspPacketType::Rtp)
        return SessionPacketType::Rtp;
    return type == RtspPacketType::Private && interleaved ? SessionPacketType::ZvavInterleaved
                                                          : SessionPacketType::ZvavOverRtp;
}

} // namespace

int CRtspClientSessionImpl::getMediaCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_sdp.getMediaCount();
}

RtspMediaInfo CRtspClientSessionImpl::getMediaInfo(int index) const
{
    const std::lock_guard lock(m_mutex);
    return {m_sdp.getMediaType(index), m_sdp.getMediaDirection(index)};
}

int CRtspClientSessionImpl::setFrameCallback(SessionPacketType type, const DataProc& callback)
{
    std::unique_lock lock(m_mutex);
    // A talk may hear nothing back; a stream that is to be seen must show something.
    m_ownerTakesFrames = m_ownerTakesFrames || (!callback.empty() && !m_backChannel);
    const auto media = m_media;
    lock.unlock();
    const DataProc counted = [seen = m_framesSeen, callback](int index, const CMediaFrame& frame) {
        seen->store(true, std::memory_order_relaxed);
        callback(index, frame);
    };
    if (media)
        return media->attachDataProc(type, callback.empty() ? callback : counted);
    STREAM_LOG(Error, "media layer not initialized \n");
    return -1;
}

int CRtspClientSessionImpl::stopFrameCallback(SessionPacketType type)
{
    if (const auto media = currentMedia())
        return media->detachDataProc(type);
    STREAM_LOG(Error, "not initialized yet\n");
    return -1;
}

int CRtspClientSessionImpl::send_data(CMediaFrame frame)
{
    std::unique_lock lock(m_mutex);
    const int index = m_progress.talkIndex;
    const auto source = m_progress.talkSource;
    lock.unlock();

    if (index < 0 || !source) {
        STREAM_LOG(Error, "Invalid onvif talk media index %d \n", index);
        return -1;
    }
    frame.setFrameType(FrameKind::kAudio);
    source->putFrame(index, frame);
    return 0;
}

std::shared_ptr<CMediaSession> CRtspClientSessionImpl::currentMedia() const
{
    const std::lock_guard lock(m_mutex);
    return m_media;
}

/// False when the dialogue is over or has been failed.
bool CRtspClientSessionImpl::create_media()
{
    MediaSourceInfo source{.direction = DataDirection::Receive};
    m_progress.talkIndex = m_backChannel ? findTalkMedium(m_sdp) : kNoMedia;
    if (m_progress.talkIndex != kNoMedia) {
        source.direction = m_sdp.getMediaCount() == 1 ? DataDirection::Send : DataDirection::Both;
        // Live sources of one name are shared, and every device has the same path: the suffix keeps talks apart.
        source.sourceId = Infra::formatString("%s&talkbackChannelId=%dE#%d.%u", m_urlInfo.plainContent.c_str(), 0,
                                              GetID(), m_dialogue);
        source.liveCreateProc = [this](const std::string& /*id*/) { return create_talk_source(); };
    }

    int result = -1;
    if (!unlocked([&, media = m_media] { result = media->initDataSource(source); }))
        return false;
    if (result < 0) {
        STREAM_LOG(Error, "create_media failed. \n");
        fail(RtspClientError::RequestFailed);
    }
    return result >= 0;
}

std::shared_ptr<ILiveStreamSource> CRtspClientSessionImpl::create_talk_source()
{
    const auto source = std::make_shared<COnvifTalkStreamSource>();
    std::unique_lock lock(m_mutex);
    m_progress.talkSource = source;
    const StreamEventInfo info = describing(m_sdp.getSdp());
    lock.unlock();
    source->setStreamInfo(info);
    return source;
}

/// Settles the framing and prepares the connection for it, or fails the session.
bool CRtspClientSessionImpl::choosePacketType()
{
    if (!m_packetType) {
        const bool offered = m_sdp.getPacketizationSupported() == SdpPacketization::Zvav;
        const bool carriable = m_protocol == TransportProtocol::Tcp || m_sdp.isRtpPayloadSupported();
        m_packetType = offered && carriable ? RtspPacketType::Private : RtspPacketType::Rtp;
    }
    if (m_packetType == RtspPacketType::Rtp)
        m_channel->setOption("TransportRtpPacketOptimizing", 1);
    if (m_packetType == RtspPacketType::Private &&
        m_channel->setStreamSeparator(std::make_shared<CZVSeparator>()) < 0) {
        STREAM_LOG(Error, "setStreamSeparator failed. \n");
        fail(RtspClientError::RequestFailed);
        return false;
    }
    return true;
}

/// A track that cannot be configured is only logged: the others still play.
void CRtspClientSessionImpl::deal_setup_rsp(uint32_t cseq)
{
    if (m_info.setupReplies.empty() || m_info.setupReplies.back().cseq != cseq)
        return;
    const RtspSetupReply reply = m_info.setupReplies.back();
    const MediaConfigInfo config = mediaConfigFor(reply);
    STREAM_LOG(Debug, "deal_setup_rsp packet_type %d \n", static_cast<int>(config.packetType));
    if (sends(config.direction) && config.packetType == SessionPacketType::ZvavInterleaved)
        m_progress.talkIndex = config.mediaIndex;

    int result = -1;
    MediaConfigResult unused;
    if (!unlocked([&, media = m_media] { result = media->configMedia(config, unused); }))
        return;
    if (result < 0) {
        STREAM_LOG(Error, "CRtspClientSessionImpl::deal_setup_rsp >>> configMedia failed. \n");
        return;
    }
    on_setup_rsp(reply);
}

MediaConfigInfo CRtspClientSessionImpl::mediaConfigFor(const RtspSetupReply& reply) const
{
    const bool interleaved = m_protocol == TransportProtocol::Tcp;
    const bool sending = m_backChannel && m_sdp.getMediaDirection(reply.mediaIndex) == SdpDirection::SendOnly;
    MediaConfigInfo config{
        .mediaIndex = reply.mediaIndex,
        .direction = sending ? DataDirection::Send : DataDirection::Receive,
        .rtpChannel = interleaved ? reply.transport.clientLow : 2 * reply.mediaIndex,
        .rtcpChannel = interleaved ? reply.transport.clientHigh : 2 * reply.mediaIndex + 1,
        .packetType = sessionPacketTypeOf(m_packetType.value_or(RtspPacketType::Rtp), interleaved),
        .packetSize = kMaxPacketSize,
        .description = describing(m_info.describeReply.body.text),
    };
    // The 32-bit framing derives a frame's channel from its media index.
    if (sending && config.packetType == SessionPacketType::ZvavInterleaved)
        config.mediaIndex = config.rtpChannel / 2;
    if (config.packetType != SessionPacketType::Rtp)
        (sending ? config.sourceTransformatProc : config.sinkTransformatProc) = &createServerTransformat;
    config.needRtcp = isRtp(config.packetType) && m_protocol != TransportProtocol::Multicast && !m_backChannel;
    return config;
}

/// False when the dialogue is over or has been failed.
bool CRtspClientSessionImpl::startMedia()
{
    const unsigned dialogue = m_dialogue;
    if (!startDecryption()) {
        // The server is sending already, and the owner could not tell cipher text from a picture.
        unlocked([media = m_media] { media->stopMedia(kAllMedia); });
        return false;
    }
    if (dialogue != m_dialogue)
        return false;
    return m_progress.talkIndex == kNoMedia || unlocked([media = m_media] { media->startStreaming(); });
}

/// Does nothing for a plain stream. Fails the session when the keys cannot be agreed.
bool CRtspClientSessionImpl::startDecryption()
{
    const std::string url = m_info.url + (m_encryptInfo ? "encrypt" : "");
    MediaAdapterPtr adapter(CMediaAdapterFactory::instance().createMediaAdapter(url, MediaAdapterKind::Encryption));
    if (!adapter) {
        if (m_encryptInfo) {
            STREAM_LOG(Error, "createMediaAdapter failed, m_session_encrypt:%d \n", 1);
            fail(RtspClientError::Unspecified);
        }
        return !m_encryptInfo;
    }

    AdapterParameterInfo parameter;
    parameter.rtspInfo = &m_info;
    parameter.sdp = m_info.describeReply.body.text;
    parameter.encryptInfo = m_encryptInfo ? &*m_encryptInfo : nullptr;
    if (adapter->setParameter(&parameter) < 0) {
        STREAM_LOG(Error, "set adapter parameter failed\n");
        fail(RtspClientError::RequestFailed);
        return false;
    }
    setMediaAdapter(std::move(adapter));
    return true;
}

int CRtspClientSessionImpl::onEvent(int /*event*/, StreamEventInfo* /*info*/)
{
    STREAM_LOG(Info, "receive sdp event. \n");
    return 0;
}

int CRtspClientSessionImpl::onEvent(int event, EventParameter* /*parameter*/)
{
    switch (event) {
    case streamEventPacketArrived:
    case streamEventRtcpOnReceiveMedia:
        noteActivity();
        break;
    case streamEventException:
        STREAM_LOG(Error, "receive event exception. \n");
        fail(RtspClientError::BadMessage);
        break;
    case streamEventReceiveRtcpBYE:
        STREAM_LOG(Info, "receive rtcp bye. \n");
        fail(RtspClientError::ServerEnded);
        break;
    case streamEventLostFrame:
        break;
    default:
        STREAM_LOG(Info, "receive other event %d. \n", event);
        noteActivity();
    }
    return 0;
}

} // namespace Zarvo::StreamApp
