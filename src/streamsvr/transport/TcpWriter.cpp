#include "streamsvr/transport/TcpWriter.h"

#include "infra/Time.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

namespace {

constexpr uint64_t kStallWarningMs = 10'000;

std::atomic<TcpWriter::Clock> stallClock = &Infra::CTime::elapsedMs;

} // namespace

TcpWriter::TcpWriter(NetFramework::CSockStream& sock)
    : m_sock(sock), m_tls(dynamic_cast<NetFramework::CSslStream*>(&sock))
{
}

TcpWriter::Clock TcpWriter::setClock(Clock clock)
{
    return stallClock.exchange(clock);
}

int TcpWriter::send(ByteView data, SendKind kind)
{
    if (kind != SendKind::Command)
        return sendMedia({}, data, kind);
    flush();
    if (m_failed)
        return -1;
    return data.empty() ? 0 : sendCommand(data);
}

int TcpWriter::sendCommand(ByteView command)
{
    const bool mustQueue = m_inMediaPacket || !m_commands.empty();
    const int written = mustQueue ? 0 : write(command);
    if (written < 0)
        return -1;

    const ByteView rest = command.subspan(static_cast<size_t>(written));
    if (m_commands.size() + rest.size() <= kMaxWaitingCommandBytes) {
        append(m_commands, rest);
        return static_cast<int>(command.size());
    }
    if (mustQueue)
        STREAMSVR_LOG(Error, "send data error, dataLen=%zu, m_cmd_buf_len=%zu \n", command.size(), m_commands.size());
    else
        STREAMSVR_LOG(Error, "send data error, dataLen=%zu, ret=%d \n", command.size(), written);
    // After half a message the peer could make no sense of anything more.
    m_failed = written > 0;
    return -1;
}

int TcpWriter::sendMedia(ByteView head, ByteView body, SendKind kind)
{
    flush();
    if (m_failed)
        return -1;
    const size_t size = head.size() + body.size();
    if (size == 0 || needsFlush())
        return 0;
    const int written = head.empty() ? write(body) : write(head, body);
    if (written > 0) {
        m_inMediaPacket = kind == SendKind::MediaStart || static_cast<size_t>(written) < size;
        flush();
    }
    return written;
}

void TcpWriter::flush()
{
    while (needsFlush()) {
        const int written = write(m_commands);
        if (written <= 0)
            return;
        m_commands.erase(m_commands.begin(), m_commands.begin() + written);
    }
}

int TcpWriter::sendDirect(ByteView data)
{
    return m_tls ? m_tls->Send(data, kTlsTimeoutMs) : m_sock.Send(data);
}

int TcpWriter::write(ByteView data, ByteView more)
{
    const iovec pieces[] = {{const_cast<uint8_t*>(data.data()), data.size()},
                            {const_cast<uint8_t*>(more.data()), more.size()}};
    // TLS has no gathered write, and the caller offers the rest again.
    const bool gather = !more.empty() && !m_tls;
    const int written = gather ? m_sock.WriteV(pieces) : sendDirect(data);
    if (written > 0) {
        m_stalledSince.reset();
        m_stallWarnings = 0;
    } else if (written == 0) {
        checkStall();
    } else {
        STREAMSVR_LOG(Error, "send data error \n");
        m_failed = true;
    }
    return m_failed ? -1 : written;
}

void TcpWriter::checkStall()
{
    const uint64_t now = stallClock.load()();
    m_stalledSince = m_stalledSince.value_or(now);
    const uint64_t elapsed = now - *m_stalledSince;
    if (elapsed >= kStallLimitMs) {
        STREAMSVR_LOG(Error, "socket exception for timeout! \n");
        STREAMSVR_LOG(Error, "send data time out error \n");
        m_failed = true;
    } else if (elapsed / kStallWarningMs > m_stallWarnings) {
        m_stallWarnings = elapsed / kStallWarningMs;
        STREAMSVR_LOG(Warn, "net warnning %llu!\n", static_cast<unsigned long long>(elapsed));
    }
}

} // namespace Zarvo::StreamSvr
