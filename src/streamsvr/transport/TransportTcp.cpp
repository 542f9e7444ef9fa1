#include "streamsvr/transport/TransportTcp.h"

#include "infra/Time.h"
#include "streamsvr/protocol/StreamSeparator.h"
#include "streamsvr/util/LogPrinter.h"

#include <sys/socket.h>

namespace Zarvo::StreamSvr {

using Infra::CTime;

namespace {

constexpr int64_t kFlushPeriodUs = 10'000;

} // namespace

CTransportTcp::CTransportTcp(std::shared_ptr<NetFramework::CSockStream> sock, bool endsConnection)
    : m_endsConnection(endsConnection),
      m_sock(std::move(sock)),
      m_tls(dynamic_cast<NetFramework::CSslStream*>(m_sock.get())),
      m_writer(std::in_place, *m_sock)
{
    tickOnDemand();
}

void CTransportTcp::releaseSocket()
{
    const std::scoped_lock lock(m_sendMutex, m_receiveMutex);
    m_writer->flush();
    m_writer.reset();
    m_sendFailed = false;
    RemoveSock(*m_sock);
    // Closing the handle is left to its last holder: under the others its number could go to another file.
    if (m_endsConnection && m_sock->IsValid())
        ::shutdown(m_sock->GetHandle(), SHUT_RDWR);
    m_sock.reset();
}

int CTransportTcp::setOption(TransportOption option, const OptionValue& value)
{
    const int* number = std::get_if<int>(&value);
    if (!number) {
        STREAMSVR_LOG(Error, "optValue == NULL, invalid parameter.\n");
        return -1;
    }
    const std::lock_guard lock(m_receiveMutex);
    const bool plain = m_sock->GetType() == NetFramework::SockType::Stream;
    switch (option) {
    case transportOptSndBuffer:
        if (const int before = m_sock->GetSockSendBuf(); plain && before != *number) {
            STREAMSVR_LOG(Info, "CTransportTcp::setOption transportOptSndBuffer:%d, oldbuf:%d \n", *number, before);
            m_sock->SetSockSendBuf(*number);
        }
        return 0;
    case transportOptRecvBuffer:
        if (plain) {
            m_sock->SetSockRecvBuf(*number);
            STREAMSVR_LOG(Info, "CTransportTcp::setOption transportOptRecvBuffer:%d \n", *number);
        }
        return 0;
    case transportOptLowSpeedRecv:
        m_pauseMs = *number;
        STREAMSVR_LOG(Info, "CTransportTcp::setOption transportOptLowSpeedRecv:%d \n", *number);
        return 0;
    case transportOptCopyOptimizing:
        m_copyOptimizing = *number == 1;
        STREAMSVR_LOG(Info, "copy optimizing adapted %s\n", m_copyOptimizing ? "" : "false");
        return 0;
    default:
        return -1;
    }
}

int CTransportTcp::setStreamSeparator(std::shared_ptr<IStreamSeparator> separator)
{
    STREAMSVR_LOG(Debug, "setStreamSeparator begin. \n");
    if (!separator) {
        STREAMSVR_LOG(Error, "CTransportTcp::setStreamSeparator >>> invalid parameter. \n");
        return -1;
    }
    if (m_dead) {
        STREAMSVR_LOG(Error, "setStreamSeparator error,m_exception occur \n");
        return -1;
    }
    const std::lock_guard lock(m_receiveMutex);
    if (m_separator)
        separator->setSeparatorStatus(m_separator->getSeparatorStatus());
    if (m_copyOptimizing)
        separator->setRtpPacketOptimizing(true);
    m_separator = std::move(separator);
    return 0;
}

void CTransportTcp::startRecv()
{
    const bool hasCallback = !dataCallback().empty();
    if (const std::lock_guard lock(m_receiveMutex); !m_separator || !hasCallback) {
        STREAMSVR_LOG(Error, "m_stream_separator is %p , m_data_proc is [%s]!!!\n",
                      static_cast<void*>(m_separator.get()), hasCallback ? "valid" : "invalid");
        return;
    }
    if (!receiving())
        STREAMSVR_LOG(Info, "startRecv \n");
    CTransport::startRecv();
}

void CTransportTcp::stopRecv()
{
    if (!receiving())
        return;
    STREAMSVR_LOG(Debug, "stopRecv begin \n");
    CTransport::stopRecv();
    setDataCallback({});
    STREAMSVR_LOG(Info, "stopRecv \n");
}

int CTransportTcp::sendDirect(ByteView data)
{
    const std::lock_guard lock(m_sendMutex);
    if (!checkData(data))
        return -1;
    const int result = explained(m_writer->sendDirect(data));
    noteSendState();
    return result;
}

int CTransportTcp::send(ByteView data, SendKind kind)
{
    if (!checkData(data))
        return -1;
    const std::lock_guard lock(m_sendMutex);
    const int result = m_writer->send(data, kind);
    afterSend();
    return result;
}

int CTransportTcp::sendGathered(ByteView head, ByteView body, SendKind kind)
{
    const std::lock_guard lock(m_sendMutex);
    const int result = m_writer->sendMedia(head, body, kind);
    afterSend();
    return result;
}

void CTransportTcp::afterSend()
{
    noteSendState();
    if (m_writer->needsFlush() && m_flushTimer == 0)
        m_flushTimer = CreateTimer(kFlushPeriodUs);
}

/// The receiving thread finds out at its next tick.
void CTransportTcp::noteSendState()
{
    const bool failed = m_writer->failed();
    if (m_sendFailed.exchange(failed) != failed && failed)
        wantTick();
}

int64_t CTransportTcp::handle_timeout(int timerId)
{
    std::unique_lock lock(m_sendMutex);
    if (timerId != m_flushTimer) {
        lock.unlock();
        // The end of a pause of reading.
        wantTick();
        return -1;
    }
    if (m_writer) {
        m_writer->flush();
        noteSendState();
    }
    const bool again = m_writer && m_writer->needsFlush();
    if (!again)
        m_flushTimer = 0;
    return again ? 0 : -1;
}

int CTransportTcp::handle_receive()
{
    if (m_dead)
        return -1;
    if (!hasDataCallback()) {
        wantTick();
        return -1;
    }
    if (!pauseIsOver())
        return 0;

    // Asked before reading, so that what the peer said before a send failed is still delivered.
    const bool sendException = m_sendFailed;
    // Most passes find nothing, so the callback is fetched and the clock read only once something has come.
    DataCallback callback;
    std::optional<uint64_t> deadline;
    int delivered = 0;
    Reading reading;
    do {
        reading = read();
        if (!reading.separated)
            break;
        if (!deadline) {
            deadline = CTime::elapsedMs() + kMaxPassMs;
            callback = dataCallback();
        }
        for (const IStreamSeparator::PacketSlot& packet : reading.separated->packets) {
            if (!receiving() || !callback) {
                afterPass(true);
                return delivered;
            }
            callback(packet.channel, packet.frame);
            ++delivered;
        }
    } while (reading.result > 0 && !reading.drained && receiving() && CTime::elapsedMs() <= *deadline);

    if (reading.result >= 0 && !sendException) {
        afterPass(deadline.has_value());
        return delivered;
    }
    const int code = std::min(reading.result, 0);
    STREAMSVR_LOG(Error, "net exception occur, recv ret:%d, m_send_exception:%d \n", code, sendException);
    m_dead = true;
    if (receiving()) {
        if (const DataCallback last = dataCallback())
            last(code, CMediaFrame());
    }
    return -1;
}

/// A pass that read something is followed by another at the next tick, since a peer that has begun to send tends to
/// go on; one that found nothing waits for the socket. Either way a pause of reading begins at the next tick.
void CTransportTcp::afterPass(bool readSomething)
{
    if (const int pauseMs = m_pauseMs; pauseMs > 0)
        m_pauseEnds = CTime::elapsedMs() + kTickPeriodMs + static_cast<uint64_t>(pauseMs);
    if (readSomething) {
        wantTick();
        return;
    }
    const std::lock_guard lock(m_receiveMutex);
    if (m_sock && !awaitInput(*m_sock))
        wantTick();
}

/// Sits ticks out and does not sleep, because the thread serves other sockets too. The pause's end asks for a tick.
bool CTransportTcp::pauseIsOver()
{
    const int pauseMs = m_pauseMs;
    if (pauseMs <= 0) {
        m_pauseEnds.reset();
        return true;
    }
    const uint64_t now = CTime::elapsedMs();
    if (!m_pauseEnds)
        m_pauseEnds = now + static_cast<uint64_t>(pauseMs);
    if (now >= *m_pauseEnds) {
        m_pauseEnds.reset();
        return true;
    }
    if (std::exchange(m_pauseAlarm, *m_pauseEnds) != *m_pauseEnds)
        CreateTimer(static_cast<int64_t>(*m_pauseEnds - now) * 1000);
    return false;
}

/// One read into the separator. Its packets can be walked without the lock, since only this thread changes them.
CTransportTcp::Reading CTransportTcp::read()
{
    const std::lock_guard lock(m_receiveMutex);
    if (!m_sock)
        return {};
    const MutableByteView room = m_separator->getBuffer();
    if (room.empty()) {
        STREAMSVR_LOG(Error, "m_stream_separator->GetBuffer buf_len 0, data error or parser state error. \n");
        return {.result = -1};
    }

    const int size = explained(m_tls ? m_tls->Recv(room, TcpWriter::kTlsTimeoutMs) : m_sock->Recv(room));
    if (size < 0)
        STREAMSVR_LOG(Error, "remote close the session. \n");
    if (size <= 0)
        return {.result = size};

    const int count = m_separator->input(static_cast<size_t>(size));
    if (count < 0) {
        STREAMSVR_LOG(Error, "state_code:%d m_stream_separator->separate failed, this=%p\n", count,
                      static_cast<void*>(this));
    }
    // A record of TLS may end short of the room while more wait behind it; a plain socket that ends short is empty.
    return {count < 0 ? -1 : size, m_separator->getSeparatorStatus(),
            !m_tls && static_cast<size_t>(size) < room.size()};
}

} // namespace Zarvo::StreamSvr
