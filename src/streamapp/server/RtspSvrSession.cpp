#include "streamapp/server/RtspSvrSession.h"

#include "streamapp/multicast/RtspMulticastChannel.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/server/SessionManager.h"
#include "streamsvr/protocol/RtspSeparator.h"
#include "streamsvr/protocol/ZVSeparator.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr int kMinRecvIntervalMs = 10;
constexpr std::string_view kSendBufferOption = "TransportOptSndBuffer";

} // namespace

CRtspSvrSession::CRtspSvrSession(IRtspSessionManager& manager) : CSvrSessionBase(manager)
{
    STREAM_LOG(Info, "create svrsession, manager is [%p]\n", static_cast<void*>(&manager));
}

CRtspSvrSession::~CRtspSvrSession()
{
    STREAM_LOG(Info, "destroy svrsession \n");
    if (m_udpChannel)
        m_udpChannel->destroy();
    m_tcpChannel->destroy();
}

int CRtspSvrSession::init(const std::shared_ptr<NetFramework::CSockStream>& sock, std::string_view preRead,
                          const ConnectAttr& attributes)
{
    const std::lock_guard lock(m_mutex);
    m_connectAttr = attributes;
    if (attributes.sessionId)
        *attributes.sessionId = id();
    if (begin(*sock) && openChannel(sock) && startReceiving(preRead))
        return 0;
    exitSession(true);
    return -1;
}

bool CRtspSvrSession::openChannel(const std::shared_ptr<NetFramework::CSockStream>& sock)
{
    if (m_tcpChannel->setInterleaveChannelSock(sock, true) < 0)
        return false;
    m_tcpChannel->setCommandCallback(
        [this](const CMediaFrame& message) { return receiveRequest(asText(message.bytes())); });
    m_tcpChannel->setExceptionCallback([this](int code) {
        onNetException(code);
        return 0;
    });
    if (const int size = sessionConfig()->tcpSndBufLen; size != 0)
        m_tcpChannel->setOption(kSendBufferOption, size);
    return true;
}

bool CRtspSvrSession::startReceiving(std::string_view preRead)
{
    const auto separator = std::make_shared<CRtspSeparator>();
    const MutableByteView room = separator->getBuffer();
    if (room.size() < preRead.size()) {
        STREAM_LOG(Error, "insufficient buffer,left buf len=%zu, data len=%zu.\n", room.size(), preRead.size());
        return false;
    }
    std::ranges::copy(preRead, room.begin());
    if (separator->input(preRead.size()) < 0) {
        STREAM_LOG(Error, "separate failed, preReadBuf=%s\n", maskSecrets(preRead).c_str());
        return false;
    }
    for (const auto& packet : separator->getPackets()) {
        if (receiveRequest(asText(packet.frame.bytes())) < 0) {
            STREAM_LOG(Error, "handle request failed.\n");
            return false;
        }
    }
    return m_tcpChannel->setStreamSeparator(separator) == 0;
}

int CRtspSvrSession::sendMessage(std::string_view text)
{
    return m_tcpChannel->sendCommand(asBytes(text)) < 0 ? -1 : 0;
}

AuthModulePtr CRtspSvrSession::initAuthModule(std::string_view request, AccountType accountType)
{
    const auto config = sessionConfig();
    const AuthType type = accountType == AccountType::Onvif ? config->onvifAuthType : config->rtspAuthType;
    return makeAuthModule(request, m_connectAttr.kind == ConnectKind::Trusted ? AuthType::None : type, accountType);
}

int CRtspSvrSession::update_transport(int trackId)
{
    const MediaTransportEntry& entry = m_transports[trackId];
    STREAM_LOG(Info, "update_transport:mediaIndex %d, packetType %d, transType %d \n", trackId,
               static_cast<int>(entry.packetKind), static_cast<int>(entry.transType));
    if (entry.packetKind == PacketKind::Private && m_backChannel && !switchToPrivateFraming())
        return -1;
    if (entry.transType == RtspTransportKind::Interleaved)
        return bindInterleaved(entry) && attachMedia(m_tcpChannel, trackId) ? 0 : -1;
    if (entry.transType == RtspTransportKind::Udp)
        return bindUdp(entry) && attachMedia(m_udpChannel, trackId) ? 0 : -1;
    if (!std::exchange(m_mediaAttached, true)) {
        // Only the first viewer of a group has its strategy taken.
        STREAM_LOG(Info, "multicaststrategy \n");
        m_multicastChannel->setTransportStrategy(makeStrategy(trackId));
    }
    return 0;
}

int CRtspSvrSession::update_multicast_transport(int /*trackId*/, const MulticastInfo& group, int rtpChannel)
{
    if (m_multicastChannel->addTransport(group, rtpChannel))
        return 0;
    STREAM_LOG(Error, "update_multicast_transport fail!\n");
    return -1;
}

bool CRtspSvrSession::switchToPrivateFraming()
{
    if (!std::exchange(m_privateFraming, true) &&
        m_tcpChannel->setStreamSeparator(std::make_shared<CZVSeparator>()) < 0) {
        STREAM_LOG(Error, "set StreamSeparator failed ! \n");
        return false;
    }
    if (const int interval = sessionConfig()->onvifRecvInterval; interval > kMinRecvIntervalMs)
        m_tcpChannel->setOption("RecvInteval", interval);
    return true;
}

bool CRtspSvrSession::bindInterleaved(const MediaTransportEntry& entry)
{
    m_tcpChannel->addInterleaveChannel(entry.rtpChannel);
    m_tcpChannel->addInterleaveChannel(entry.rtcpChannel);
    if (!isVod())
        return true;
    // A recording waits for a slow client, where a live stream drops frames.
    m_tcpChannel->setStrategy(StrategyKind::Bypass, 1);
    if (const int size = sessionConfig()->sndBufLen; size > 0)
        m_tcpChannel->setOption(kSendBufferOption, size);
    return true;
}

bool CRtspSvrSession::bindUdp(const MediaTransportEntry& entry)
{
    if (!m_udpChannel)
        m_udpChannel = CTransportChannelIndepent::create();
    // The sockets stay the entry's, so that a repeated SETUP can point them at other ports.
    const auto bind = [this, &entry](const NetFramework::CSock& sock, int channel, int clientPort) {
        if (entry.isSetUp)
            m_udpChannel->removeDataChannel(channel);
        return m_udpChannel->addDataChannel(
                   {sock.GetHandle(), channel, m_peerIp, static_cast<uint16_t>(clientPort), false}) == 0;
    };
    if (!bind(entry.rtpSocket, entry.rtpChannel, entry.clientRtpPort) ||
        !bind(entry.rtcpSocket, entry.rtcpChannel, entry.clientRtcpPort))
        return false;
    if (const int size = sessionConfig()->udpSndBufLen; size > 0)
        m_udpChannel->setChannelOption(entry.rtpChannel, transportOptSndBuffer, size);
    checkQosConfig();
    return true;
}

bool CRtspSvrSession::attachMedia(const std::shared_ptr<CTransportChannel>& channel, int trackId)
{
    if (m_mediaAdapter && !std::exchange(m_adapterAttached, true))
        channel->setMediaAdapter(m_mediaAdapter);
    if (std::exchange(m_mediaAttached, true))
        return true;
    STREAM_LOG(Info, "%sstrategy \n", channel == m_tcpChannel ? "tcp" : "udp");
    // Without its queue, a client that stalls would hold up every other viewer of the stream.
    const auto strategy = makeStrategy(trackId);
    return strategy && m_mediaSession->init(channel) == 0 && channel->setTransStrategyProcessor(strategy) == 0;
}

std::shared_ptr<CTransportStrategy> CRtspSvrSession::makeStrategy(int trackId) const
{
    const auto config = sessionConfig();
    const bool uniform = config->udpSendStrategy == UdpSendStrategy::Uniform &&
                         m_transports[trackId].transType != RtspTransportKind::Interleaved;
    const int handlePolicy = uniform ? NetAutoAdaptor::HdlUniform : NetAutoAdaptor::HdlNone;
    STREAM_LOG(Info, "mediaIndex=%d, handlePolicy=%d, enableSvc=%d \n", trackId, handlePolicy, config->enableSvc);

    auto strategy = std::make_shared<CTransportStrategy>();
    if (strategy->init(NetAutoAdaptor::SrcModeRT, handlePolicy) < 0)
        return nullptr;
    StreamStrategyOption option = config->streamSendStrategy;
    strategy->setTransStrategy(option);
    strategy->setAlgorithm(algorithm());
    return strategy;
}

int CRtspSvrSession::algorithm() const
{
    if (m_layered)
        return NetAutoAdaptor::ALG_LGOP_REFI;
    return sessionConfig()->enableSvc ? NetAutoAdaptor::ALG_SVC : NetAutoAdaptor::ALG_NONE;
}

int CRtspSvrSession::setAlgorithm()
{
    const int value = algorithm();
    STREAM_LOG(Info, "setAlgorithm %s, algorithm=%#x \n", m_udpChannel ? "udp" : "tcp", value);
    return m_udpChannel ? m_udpChannel->setStrategy(StrategyKind::Algorithm, value)
                        : m_tcpChannel->setStrategy(StrategyKind::Algorithm, value);
}

void CRtspSvrSession::destroy_session()
{
    STREAM_LOG(Info, "CRtspSvrSession::destroy_session,media_session is %p, has back stream=%d\n",
               static_cast<void*>(m_mediaSession.get()), m_backChannel);
    m_tcpChannel->stop();
}

} // namespace Zarvo::StreamApp
