#include "streamapp/server/RtspOverHttpSession.h"

#include "streamapp/server/TunnelSeparator.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

int algorithm()
{
    return sessionConfig()->enableSvc ? NetAutoAdaptor::ALG_SVC : NetAutoAdaptor::ALG_NONE;
}

} // namespace

CRtspOverHttpSession::~CRtspOverHttpSession()
{
    STREAM_LOG(Info, "destroy RtspOverHttpsession \n");
    if (m_postChannel)
        m_postChannel->destroy();
    m_channel->destroy();
}

int CRtspOverHttpSession::attachConnections(const SockPtr& post, const SockPtr& get, std::string_view body)
{
    if (!post || !get)
        STREAM_LOG(Error, "invalid parameter.\n");
    else if (openGetChannel(get) && SetPostStream(post, body) == 0)
        return 0;
    exitSession(true);
    return -1;
}

bool CRtspOverHttpSession::openGetChannel(const SockPtr& get)
{
    const std::lock_guard lock(m_mutex);
    if (!begin(*get) || m_channel->setInterleaveChannelSock(get, true) < 0)
        return false;
    m_channel->setCommandCallback([this](const CMediaFrame& message) {
        if (receiveRequest(asText(message.bytes())) == 0)
            return 0;
        STREAM_LOG(Error, "handle rtsp request failed\n");
        exitSession(true);
        return -1;
    });
    m_channel->setExceptionCallback([this](int code) {
        STREAM_LOG(Warn, "exception occurs, exception code(%d)\n", code);
        onNetException(code);
        return 0;
    });
    return m_channel->setStreamSeparator(std::make_shared<CRtspSeparator>()) == 0;
}

int CRtspOverHttpSession::SetPostStream(const SockPtr& post, std::string_view body)
{
    const auto channel = openPostChannel(post);
    if (!channel) {
        STREAM_LOG(Error, "set Post Stream failed, invalid param\n");
        return -1;
    }
    const auto separator = std::make_shared<CTunnelSeparator>();
    if (parsePostData(*separator, body) < 0) {
        channel->destroy();
        return -1;
    }
    std::unique_lock lock(m_mutex);
    const auto earlier = std::exchange(m_postChannel, channel);
    const int result = channel->setStreamSeparator(separator);
    lock.unlock();
    if (earlier)
        earlier->destroy();
    return result;
}

/// What it receives is passed to the GET connection's channel, where the dialogue and the media session listen.
std::shared_ptr<CTransportChannelInterleave> CRtspOverHttpSession::openPostChannel(const SockPtr& post)
{
    const auto channel = Channel::create();
    if (channel->setInterleaveChannelSock(post, true) < 0)
        return nullptr;
    const auto pass = [target = m_channel](int number, const CMediaFrame& packet) {
        target->onData(number, packet);
        return 0;
    };
    channel->setMediaCallback(pass);
    channel->setCommandCallback([pass](const CMediaFrame& message) { return pass(kTextChannel, message); });
    channel->setExceptionCallback([this](int /*code*/) {
        STREAM_LOG(Error, "m_post_stream Recv -1,errno=%d\n", errno);
        exitSession(true);
        return 0;
    });
    return channel;
}

int CRtspOverHttpSession::parsePostData(IStreamSeparator& separator, std::string_view data)
{
    if (separator.feed(asBytes(data), [this](const auto& packet) { m_channel->onData(packet.channel, packet.frame); }))
        return 0;
    STREAM_LOG(Error, "parse request failed ! request msg(%zu): ***\n", data.size());
    return -1;
}

int CRtspOverHttpSession::sendMessage(std::string_view text)
{
    return m_channel->sendCommand(asBytes(text)) < 0 ? -1 : 0;
}

AuthModulePtr CRtspOverHttpSession::initAuthModule(std::string_view /*request*/, AccountType accountType)
{
    const auto config = sessionConfig();
    const bool onvif = accountType == AccountType::Onvif;
    return createAuthModule(onvif ? config->onvifAuthType : config->rtspOverHttpAuthType, accountType);
}

int CRtspOverHttpSession::update_transport(int trackId)
{
    const MediaTransportEntry& entry = m_transports[trackId];
    if (entry.transType != RtspTransportKind::Interleaved)
        return -1;
    m_channel->addInterleaveChannel(entry.rtpChannel);
    m_channel->addInterleaveChannel(entry.rtcpChannel);
    if (std::exchange(m_mediaAttached, true))
        return 0;

    if (m_mediaAdapter)
        m_channel->setMediaAdapter(m_mediaAdapter);
    const auto strategy = CTransportStrategy::createDefault(algorithm());
    return strategy && m_mediaSession->init(m_channel) == 0 ? m_channel->setTransStrategyProcessor(strategy) : -1;
}

int CRtspOverHttpSession::setAlgorithm()
{
    return m_channel->setStrategy(StrategyKind::Algorithm, algorithm());
}

void CRtspOverHttpSession::destroy_session()
{
    STREAM_LOG(Info, "CRtspOverHttpSession::destroy_session \n");
    if (m_postChannel)
        m_postChannel->stop();
    m_channel->stop();
}

} // namespace Zarvo::StreamApp
