#include "streamsvr/transport/TransportUdp.h"

#include "infra/Time.h"
#include "mediabase/ByteReader.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

namespace {

constexpr size_t kMaxDatagram = 4096;
constexpr size_t kRtpSsrcOffset = 8;

} // namespace

void CTransportUdp::releaseSocket()
{
    const std::lock_guard lock(m_sockMutex);
    if (m_sock)
        RemoveSock(*m_sock);
    m_sock.reset();
}

int CTransportUdp::setOption(TransportOption option, const OptionValue& value)
{
    const std::lock_guard lock(m_sockMutex);
    if (const int* number = std::get_if<int>(&value))
        return setNumberOption(option, *number);
    const auto* address = std::get_if<const NetFramework::CSockAddr*>(&value);
    if (option == transportOptRemoteAddr && address && *address)
        return m_sock->SetRemote(**address);
    if (option == transportOptMulticastIf && !address)
        return m_sock->SetMulticastIF(std::get<std::string_view>(value));
    STREAMSVR_LOG(Error, "setOption failed, invalid parameter.\n");
    return -1;
}

int CTransportUdp::setNumberOption(TransportOption option, int value)
{
    switch (option) {
    case transportOptSndBuffer:
        STREAMSVR_LOG(Info, "CTransportUdp::setOption transportOptSndBuffer:%d bytes\n", value);
        return m_sock->SetSockSendBuf(value);
    case transportOptRecvBuffer:
        return m_sock->SetSockRecvBuf(value);
    case transportOptMulticastTtl:
        return m_sock->SetMulticastTTL(value);
    case transportOptSsrcFilter:
        m_ssrcFilter = static_cast<uint32_t>(value);
        return 0;
    default:
        STREAMSVR_LOG(Error, "setOption failed, unimplement, optName=%d.\n", option);
        return -1;
    }
}

int CTransportUdp::setChannelId(int channel)
{
    m_channelId = channel;
    return 0;
}

int CTransportUdp::send(ByteView data, SendKind /*kind*/)
{
    const std::lock_guard lock(m_sockMutex);
    return checkData(data) ? explained(m_sock->Send(data)) : -1;
}

int CTransportUdp::handle_receive()
{
    const DataCallback callback = dataCallback();
    const uint64_t deadline = Infra::CTime::elapsedMs() + kMaxPassMs;
    int size = 0;
    int received = 0;
    while (receiving() && Infra::CTime::elapsedMs() <= deadline && (size = receiveDatagram()) > 0) {
        ++received;
        m_next.setSize(static_cast<size_t>(size));
        if (callback && passesFilter(m_next.bytes()))
            callback(m_channelId, std::exchange(m_next, {}));
    }
    if (size < 0 && callback)
        callback(-1, CMediaFrame());
    // Datagrams tend to come in runs, and an error is the socket's news of one that went astray, so those passes are
    // followed by another at the next tick. One that found nothing waits for the socket.
    if (received > 0 || size < 0)
        wantTick();
    else
        awaitDatagrams();
    return size < 0 ? -1 : 0;
}

void CTransportUdp::awaitDatagrams()
{
    const std::lock_guard lock(m_sockMutex);
    if (m_sock && !awaitInput(*m_sock))
        wantTick();
}

/// The size of the datagram now in m_next, 0 when there is none, or -1.
int CTransportUdp::receiveDatagram()
{
    if (!m_next.valid())
        m_next = CMediaFrame(kMaxDatagram);
    if (!m_next.valid()) {
        STREAMSVR_LOG(Error, "frame invalid! this=%p\n", static_cast<void*>(this));
        return -1;
    }
    const std::lock_guard lock(m_sockMutex);
    const int size = m_sock ? m_sock->Recv({m_next.getBuffer(), kMaxDatagram}) : 0;
    if (size < 0)
        STREAMSVR_LOG(Error, "Recv failed! this=%p\n", static_cast<void*>(this));
    return size;
}

bool CTransportUdp::passesFilter(ByteView datagram) const
{
    MediaBase::ByteReader in(datagram);
    in.skip(kRtpSsrcOffset);
    const uint32_t ssrc = in.be32();
    const uint32_t wanted = m_ssrcFilter;
    return wanted == 0 || !in.ok() || ssrc == wanted;
}

} // namespace Zarvo::StreamSvr
