#include "platform/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace Zarvo::Platform {

namespace {

std::optional<SocketAddress> askAddress(int socket, int (*ask)(int, sockaddr*, socklen_t*))
{
    SocketAddress address;
    socklen_t length = sizeof address;
    if (ask(socket, &address.any, &length) != 0)
        return std::nullopt;
    return address;
}

} // namespace

socklen_t SocketAddress::length() const
{
    if (family() == AF_INET)
        return sizeof v4;
    return family() == AF_INET6 ? sizeof v6 : 0;
}

// Both families keep the port in the same place, so it outlasts a change of family.
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

uint16_t SocketAddress::port() const
{
    return ntohs(v6.sin6_port);
}

void SocketAddress::setPort(uint16_t port)
{
    v6.sin6_port = htons(port);
}

bool SocketAddress::isMulticast() const
{
    if (family() == AF_INET)
        return IN_MULTICAST(ntohl(v4.sin_addr.s_addr));
    return family() == AF_INET6 && IN6_IS_ADDR_MULTICAST(&v6.sin6_addr);
}

std::string SocketAddress::text() const
{
    char host[NI_MAXHOST];
    if (::getnameinfo(&any, length(), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

std::optional<SocketAddress> resolveHost(std::string_view host, int family, std::string* error)
{
    addrinfo hints = {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The resolver would stop at a NUL and answer for another name.
    const bool isText = host.find('\0') == std::string_view::npos;
    const int result = isText ? ::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) : EAI_NONAME;
    if (result != 0) {
        if (error)
            *error = ::gai_strerror(result);
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    SocketAddress address;
    std::memcpy(&address.v6, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof address.v6));
    return address;
}

int openSocket(int family, int type)
{
    const int socket = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    // An old kernel may lack one of these; the socket is still of use.
    if (family == AF_INET6)
        setSocketOption(socket, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    if (type == SOCK_DGRAM)
        setSocketOption(socket, IPPROTO_IP, IP_MULTICAST_ALL, 0);
    if (type == SOCK_DGRAM && family == AF_INET6)
        setSocketOption(socket, IPPROTO_IPV6, IPV6_MULTICAST_ALL, 0);
    return socket;
}

int acceptConnection(int listener, SocketAddress& peer)
{
    socklen_t length = sizeof peer;
    return ::accept4(listener, &peer.any, &length, SOCK_CLOEXEC);
}

bool setBlocking(int socket, bool blocking)
{
    const int flags = ::fcntl(socket, F_GETFL);
    return flags != -1 && ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

std::optional<int> socketOption(int socket, int level, int name)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(socket, level, name, &value, &length) != 0)
        return std::nullopt;
    return value;
}

std::optional<SocketAddress> localAddress(int socket)
{
    return askAddress(socket, &::getsockname);
}

std::optional<SocketAddress> peerAddress(int socket)
{
    return askAddress(socket, &::getpeername);
}

std::optional<int> connectResult(int socket)
{
    // The error is handed out only once, but a failed socket stays ready and has no peer.
    pollfd watched = {.fd = socket, .events = POLLOUT, .revents = 0};
    const bool settled = ::poll(&watched, 1, 0) > 0;
    const std::optional<int> error = socketOption(socket, SOL_SOCKET, SO_ERROR);
    if (!error || *error != 0 || peerAddress(socket))
        return error;
    return settled ? ENOTCONN : EINPROGRESS;
}

ssize_t sendPieces(int socket, std::span<const iovec> pieces, const SocketAddress* to)
{
    msghdr message = {};
    message.msg_iov = const_cast<iovec*>(pieces.data());
    message.msg_iovlen = pieces.size();
    if (to) {
        message.msg_name = const_cast<SocketAddress*>(to);
        message.msg_namelen = to->length();
    }
    return ::sendmsg(socket, &message, MSG_NOSIGNAL);
}

bool isTransientError(int error)
{
    return error == EAGAIN || error == EINTR;
}

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

} // namespace Zarvo::Platform
