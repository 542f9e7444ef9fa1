#pragma once

#include "netframework/Sock.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace Zarvo::NetFramework {

/// A TCP connection. See CSock for results and threads.
class CSockStream : public CSock {
public:
    /// The results of GetConnectStatus.
    static constexpr int kConnected = 0;
    static constexpr int kConnecting = -1;
    static constexpr int kConnectFailed = -2;

    CSockStream() : CSock(-1, SockType::Stream) {}

    /// Begins to connect on a new handle. The socket becomes writable once GetConnectStatus knows the outcome.
    int Connect(const CSockAddr& remote, const CSockAddr* local = nullptr);
    int GetConnectStatus() const;

    /// The bytes taken, which may be fewer than were given.
    int Send(std::span<const uint8_t> data);
    int Send(std::string_view text);
    int WriteV(std::span<const iovec> pieces);
    /// -1 with errno ECONNRESET once the peer has closed.
    int Recv(std::span<uint8_t> buffer);

protected:
    explicit CSockStream(SockType type) : CSock(-1, type) {}
};

/// Stands for a TLS connection. The library has no TLS, so both operations warn and return -1.
class CSslStream : public CSockStream {
public:
    CSslStream() : CSockStream(SockType::SslStream) {}

    int Send(std::span<const uint8_t> data, int timeoutMs);
    int Recv(std::span<uint8_t> buffer, int timeoutMs);
};

} // namespace Zarvo::NetFramework
