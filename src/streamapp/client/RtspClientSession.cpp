#include "streamapp/client/RtspClientSession.h"

#include "streamapp/client/RtspTcpSession.h"
#include "streamapp/client/RtspUdpSession.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

std::shared_ptr<CRtspClientSession> CRtspClientSession::create(TransportProtocol protocol, bool forceRtp)
{
    std::shared_ptr<CRtspClientSessionImpl> session;
    if (protocol == TransportProtocol::Tcp) {
        session = std::make_shared<CRtspTcpSession>();
    } else if (protocol == TransportProtocol::Udp || protocol == TransportProtocol::Multicast) {
        session = std::make_shared<CRtspUdpSession>(protocol);
    } else {
        STREAM_LOG_STATIC(Error, " invalid param:%d\n", static_cast<int>(protocol));
        return nullptr;
    }
    session->m_self = session;
    if (forceRtp)
        session->setPacketType(RtspPacketType::Rtp);
    STREAM_LOG_STATIC(Debug, " create CRtspClientSession,transProtocol=%d\n", static_cast<int>(protocol));
    return session;
}

} // namespace Zarvo::StreamApp
