#pragma once

#include "netframework/SockStream.h"
#include "streamsvr/transport/Transport.h"

#include <optional>

namespace Zarvo::StreamSvr {

/// The sending half of a TCP transport. It keeps RTSP messages and media packets from cutting into each other, and
/// notices a peer that has stopped reading. One thread at a time; it never waits.
class TcpWriter {
public:
    using Clock = uint64_t (*)();

    static constexpr size_t kMaxWaitingCommandBytes = 4096;
    static constexpr uint64_t kStallLimitMs = 30'000;
    /// For TLS sockets, whose operations wait.
    static constexpr int kTlsTimeoutMs = 10'000;

    /// Replaces the millisecond clock by which all writers measure stalls. Returns the one before.
    static Clock setClock(Clock clock);

    explicit TcpWriter(NetFramework::CSockStream& sock);

    /// Media: the bytes written, and the caller offers the rest again. A command is taken whole, or not at all when
    /// too much is waiting. -1 for that, and for everything once the connection has failed.
    int send(ByteView data, SendKind kind);
    /// Media in two pieces, in one write.
    int sendMedia(ByteView head, ByteView body, SendKind kind);
    /// One plain write.
    int sendDirect(ByteView data);

    /// Whether commands wait for nothing but room in the socket.
    bool needsFlush() const { return !m_commands.empty() && !m_inMediaPacket && !m_failed; }
    void flush();
    /// A write has failed, or none got anywhere for kStallLimitMs.
    bool failed() const { return m_failed; }

private:
    int sendCommand(ByteView command);
    int write(ByteView data, ByteView more = {});
    void checkStall();

    NetFramework::CSockStream& m_sock;
    /// The same socket when it is TLS, known from the start rather than asked at every write.
    NetFramework::CSslStream* const m_tls;
    Bytes m_commands;
    bool m_inMediaPacket = false;
    bool m_failed = false;
    std::optional<uint64_t> m_stalledSince;
    uint64_t m_stallWarnings = 0;
};

} // namespace Zarvo::StreamSvr
