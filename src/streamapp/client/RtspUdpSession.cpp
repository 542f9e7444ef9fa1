#include "streamapp/client/RtspUdpSession.h"

#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

namespace {

/// 0, which no socket is bound to, for a number that is no port.
uint16_t toPort(int number)
{
    return std::in_range<uint16_t>(number) ? static_cast<uint16_t>(number) : 0;
}

} // namespace

CRtspUdpSession::CRtspUdpSession(TransportProtocol protocol) : CRtspClientSessionImpl(protocol)
{
    STREAM_LOG(Info, "create RtspUdpSession,transProtocol=%d\n", static_cast<int>(protocol));
}

CRtspUdpSession::~CRtspUdpSession()
{
    STREAM_LOG(Info, "destroy RtspUdpSession\n");
}

bool CRtspUdpSession::on_describe_rsp()
{
    if (!m_sock_pairs.empty())
        return false;
    if (!generateSocketPairs()) {
        STREAM_LOG(Error, "generateSocketPairs fail!\n");
        fail(RtspClientError::Unspecified);
    }
    return true;
}

bool CRtspUdpSession::generateSocketPairs()
{
    // A media session has no more tracks than this, so a long description cannot use up the process's sockets.
    const int count = std::clamp(m_sdp.getMediaCount(), 1, StreamSvr::kMaxMediaCount);
    for (int index = 0; index < count; ++index) {
        auto connections = m_sdp.getMediaConnections(index);
        if (connections.empty())
            connections = m_sdp.getSessionConnections();
        if (connections.empty()) {
            STREAM_LOG(Error, "no conn ip info in sdp!\n");
            return false;
        }
        SockPair& pair = m_sock_pairs.emplace_back();
        pair.address = connections.front().address == "0.0.0.0" ? "" : connections.front().address;
        pair.ttl = connections.front().ttl;
        if (!openPair(pair, m_sdp.getMediaPort(index))) {
            STREAM_LOG(Error, "open rtp or rtcp socket error!\n");
            return false;
        }
    }
    return true;
}

bool CRtspUdpSession::openPair(SockPair& pair, int describedPort) const
{
    const bool joins = m_protocol == TransportProtocol::Multicast && !pair.address.empty();
    const std::string_view host = joins ? pair.address : anyAddress();
    if (describedPort > 0) {
        pair.ports = {toPort(describedPort), toPort(describedPort + 1)};
        // Only a group's ports can be shared. A unicast port is a mere proposal, and another viewer may have it.
        if (const bool opened = openPortPair(host, pair.ports, joins, pair.rtp, pair.rtcp); opened || joins)
            return opened;
    }
    const auto ports = openContinuousPair(host, pair.rtp, pair.rtcp);
    if (!ports)
        STREAM_LOG(Error, "getContinuousPair fail!\n");
    pair.ports = ports.value_or(PortPair{});
    return ports.has_value();
}

bool CRtspUdpSession::set_setup_info(RtspSetupRequest& setup)
{
    if (m_info.setupRequests.size() >= m_sock_pairs.size()) {
        STREAM_LOG(Error, "too many setup channel!\n");
        return false;
    }
    const SockPair& pair = m_sock_pairs[m_info.setupRequests.size()];
    RtspTransport& transport = setup.transport;
    transport.kind = RtspTransportKind::Udp;
    transport.clientLow = pair.ports.rtp;
    transport.clientHigh = pair.ports.rtcp;
    if (m_protocol == TransportProtocol::Multicast) {
        transport.kind = RtspTransportKind::Multicast;
        transport.multicast = true;
        transport.ttl = std::max(pair.ttl, 1);
        transport.destination = pair.address;
    }
    return true;
}

void CRtspUdpSession::on_setup_rsp(const RtspSetupReply& reply)
{
    const RtspTransport& transport = reply.transport;
    const auto pair = std::ranges::find(m_sock_pairs, false, &SockPair::claimed);
    if (pair == m_sock_pairs.end()) {
        STREAM_LOG(Error, "too many setup channel!\n");
        return fail(RtspClientError::Unspecified);
    }
    pair->claimed = true;
    if (!followServerChoice(*pair, transport)) {
        STREAM_LOG(Error, "Open rtp Addr fail!\n");
        return fail(RtspClientError::Unspecified);
    }
    if (!m_dataChannel) {
        m_dataChannel = StreamSvr::CTransportChannelIndepent::create();
        if (m_media->init(m_dataChannel) != 0)
            STREAM_LOG(Error, "CRtspUdpSession::on_setup_rsp >>> setTransport failed. \n");
    }

    const int rtpChannel = 2 * reply.mediaIndex;
    if (!addDataChannel(pair->rtp, rtpChannel, transport.source, transport.serverLow))
        STREAM_LOG(Error, "addDataChannel for rtp channel %d failed. \n", rtpChannel);
    if (m_udpReceiveBuffer != 0)
        m_dataChannel->setChannelOption(rtpChannel, StreamSvr::transportOptRecvBuffer, m_udpReceiveBuffer);
    m_dataChannel->setChannelOption(rtpChannel, StreamSvr::transportOptSsrcFilter, static_cast<int>(transport.ssrc));

    if (transport.multicast)
        return;
    if (addDataChannel(pair->rtcp, rtpChannel + 1, transport.source, transport.serverHigh))
        STREAM_LOG(Info, "add udp rtcp channel %d with port %d \n", rtpChannel + 1, pair->ports.rtcp);
    else
        STREAM_LOG(Error, "addDataChannel for rtcp channel %d failed. remoteip is %s:%d !\n", rtpChannel + 1,
                   transport.source.c_str(), transport.serverHigh);
}

/// Moves the sockets if the server sends elsewhere than it was asked to.
bool CRtspUdpSession::followServerChoice(SockPair& pair, const RtspTransport& transport) const
{
    const bool toGroup = transport.multicast && !transport.destination.empty();
    if (transport.clientLow == pair.ports.rtp && transport.clientHigh == pair.ports.rtcp &&
        (!toGroup || transport.destination == pair.address))
        return true;
    STREAM_LOG(Warn, "rtsp setup response port %d is different with request %d!\n", transport.clientLow,
               pair.ports.rtp);
    // A reply may name the RTP port alone.
    pair.ports = {toPort(transport.clientLow), toPort(transport.clientHigh)};
    if (pair.ports.rtcp == 0 || pair.ports.rtcp == pair.ports.rtp)
        pair.ports.rtcp = toPort(pair.ports.rtp + 1);
    return openPortPair(toGroup ? transport.destination : anyAddress(), pair.ports, toGroup, pair.rtp, pair.rtcp);
}

bool CRtspUdpSession::addDataChannel(NetFramework::CSockDgram& socket, int channelId, const std::string& host, int port)
{
    if (m_dataChannel->addDataChannel({socket.GetHandle(), channelId, host, toPort(port)}) != 0)
        return false;
    socket.Detach();
    return true;
}

void CRtspUdpSession::setMediaAdapter(const Adapter& adapter)
{
    // The cipher works on whole frames, and a datagram is only a piece of one.
    unlocked([&, media = m_media] { media->setMediaAdapter(adapter); });
}

CRtspUdpSession::Channel CRtspUdpSession::releaseTransport()
{
    m_sock_pairs.clear();
    return std::move(m_dataChannel);
}

std::string_view CRtspUdpSession::anyAddress() const
{
    return m_server.GetRealType() == NetFramework::SockAddrType::IPv6 ? "::" : "0.0.0.0";
}

} // namespace Zarvo::StreamApp
