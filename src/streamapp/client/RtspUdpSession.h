#pragma once

#include "streamapp/client/PortPair.h"
#include "streamapp/client/RtspClientSessionImpl.h"
#include "streamsvr/transport/TransportChannelIndepent.h"

#include <deque>

namespace Zarvo::StreamApp {

/// The client session whose media travel over UDP, unicast or multicast, on a pair of sockets for each medium.
class CRtspUdpSession final : public CRtspClientSessionImpl {
public:
    explicit CRtspUdpSession(TransportProtocol protocol);
    ~CRtspUdpSession() override;

private:
    struct SockPair {
        std::string address; ///< From the description; empty for "0.0.0.0".
        int ttl = 0;
        PortPair ports;
        bool claimed = false; ///< A SETUP reply has handed the sockets to the channel.
        NetFramework::CSockDgram rtp;
        NetFramework::CSockDgram rtcp;
    };

    bool on_describe_rsp() override;
    bool set_setup_info(RtspSetupRequest& setup) override;
    void on_setup_rsp(const RtspSetupReply& reply) override;
    void setMediaAdapter(const Adapter& adapter) override;
    Channel releaseTransport() override;

    bool generateSocketPairs();
    bool openPair(SockPair& pair, int describedPort) const;
    bool followServerChoice(SockPair& pair, const RtspTransport& transport) const;
    bool addDataChannel(NetFramework::CSockDgram& socket, int channelId, const std::string& host, int port);
    std::string_view anyAddress() const;

    std::deque<SockPair> m_sock_pairs; ///< The SETUPs take them in turn.
    std::shared_ptr<StreamSvr::CTransportChannelIndepent> m_dataChannel;
};

} // namespace Zarvo::StreamApp
