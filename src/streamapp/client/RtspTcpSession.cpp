#include "streamapp/client/RtspTcpSession.h"

#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

CRtspTcpSession::CRtspTcpSession() : CRtspClientSessionImpl(TransportProtocol::Tcp)
{
    STREAM_LOG(Debug, "create RtspTcpSession\n");
}

CRtspTcpSession::~CRtspTcpSession()
{
    STREAM_LOG(Info, "destroy RtspTcpSession\n");
}

bool CRtspTcpSession::set_setup_info(RtspSetupRequest& setup)
{
    constexpr int kLastIndexWithChannels = 127;
    if (setup.mediaIndex > kLastIndexWithChannels)
        return false;
    setup.transport.kind = RtspTransportKind::Interleaved;
    setup.transport.clientLow = 2 * setup.mediaIndex;
    setup.transport.clientHigh = 2 * setup.mediaIndex + 1;
    return true;
}

void CRtspTcpSession::on_trans_chn_create()
{
    if (m_media->init(m_channel) != 0)
        STREAM_LOG(Error, "CRtspTcpSession::on_trans_chn_create >>> setTransport failed. \n");
}

void CRtspTcpSession::on_setup_rsp(const RtspSetupReply& reply)
{
    m_channel->addInterleaveChannel(reply.transport.clientLow);
    m_channel->addInterleaveChannel(reply.transport.clientHigh);
}

void CRtspTcpSession::setMediaAdapter(const Adapter& adapter)
{
    // The cipher works on whole frames. In RTP they exist only inside the media session.
    if (m_packetType != RtspPacketType::PrivateRtp) {
        m_channel->setMediaAdapter(adapter);
        return;
    }
    unlocked([&, media = m_media] {
        if (media->setMediaAdapter(adapter) != 0)
            STREAM_LOG(Error, "CRtspTcpSession set MediaAdapter failed for type(%d)\n",
                       static_cast<int>(RtspPacketType::PrivateRtp));
    });
}

} // namespace Zarvo::StreamApp
