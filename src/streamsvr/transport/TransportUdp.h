#pragma once

#include "netframework/SockDgram.h"
#include "streamsvr/transport/Transport.h"

namespace Zarvo::StreamSvr {

/// Carries one RTP or RTCP channel as datagrams of up to 4096 bytes. See CTransport for threads.
class CTransportUdp final : public CTransport {
public:
    explicit CTransportUdp(std::shared_ptr<NetFramework::CSockDgram> sock) : m_sock(std::move(sock)) { tickOnDemand(); }

    int setOption(TransportOption option, const OptionValue& value) override;
    int setChannelId(int channel) override;
    /// One datagram to the remote address, whatever the kind.
    int send(ByteView data, SendKind kind) override;

private:
    ~CTransportUdp() override = default;

    void releaseSocket() override;
    int setNumberOption(TransportOption option, int value);
    int handle_receive() override;
    int receiveDatagram();
    void awaitDatagrams();
    bool passesFilter(ByteView datagram) const;

    std::mutex m_sockMutex;
    std::shared_ptr<NetFramework::CSockDgram> m_sock; ///< Null once closed.

    std::atomic<int> m_channelId = -1;
    std::atomic<uint32_t> m_ssrcFilter = 0;
    CMediaFrame m_next; ///< The receiving thread's: where the next datagram goes.
};

} // namespace Zarvo::StreamSvr
