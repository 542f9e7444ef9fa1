#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The system's sockets with the settings that the whole kit wants. Any thread may call these; a failure leaves its
// reason in errno.
namespace Zarvo::Platform {

/// An IPv4 or IPv6 address with its port, as the system takes it. Its family is AF_UNSPEC while it holds neither.
union SocketAddress {
    sockaddr_in6 v6 = {};
    sockaddr_in v4;
    sockaddr any;

    int family() const { return any.sa_family; }
    socklen_t length() const;
    uint16_t port() const;
    void setPort(uint16_t port);
    bool isMulticast() const;
    /// The address in numeric form, without the port.
    std::string text() const;
};

/// The first address of `family` that a name or a numeric text stands for. May block; `error` gets the reason.
std::optional<SocketAddress> resolveHost(std::string_view host, int family, std::string* error = nullptr);

/// A socket that child processes do not inherit, or -1. An IPv6 socket also speaks IPv4, and a datagram socket
/// receives only the multicast groups that it joined itself.
int openSocket(int family, int type);
/// The next connection of `listener`, which child processes do not inherit, or -1.
int acceptConnection(int listener, SocketAddress& peer);
bool setBlocking(int socket, bool blocking);

template <typename Value>
bool setSocketOption(int socket, int level, int name, const Value& value)
{
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}
std::optional<int> socketOption(int socket, int level, int name);

std::optional<SocketAddress> localAddress(int socket);
std::optional<SocketAddress> peerAddress(int socket);

/// How a connect stands: 0 when connected, EINPROGRESS while under way, else an error, however often it is asked.
/// Nothing when the socket cannot be asked.
std::optional<int> connectResult(int socket);

/// The most pieces that the system takes in one gathered write.
inline constexpr size_t kMaxWritePieces = 1024;

/// One gathered write that never raises SIGPIPE: the bytes taken, or -1. `to` is null on a connection.
ssize_t sendPieces(int socket, std::span<const iovec> pieces, const SocketAddress* to = nullptr);

/// Whether `error` only means "not now".
bool isTransientError(int error);
std::string errorText(int error);

} // namespace Zarvo::Platform
