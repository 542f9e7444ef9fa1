#include "netframework/SockDgram.h"

#include "netframework/NetLog.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <cstring>
#include <vector>

namespace Zarvo::NetFramework {

using Platform::setSocketOption;
using Platform::SocketAddress;

namespace {

constexpr int kBufferBytes = 256000;

/// The limited broadcast address, or the broadcast address of a subnet of one of this host's interfaces.
bool isBroadcast(const SocketAddress& address)
{
    if (address.family() != AF_INET)
        return false;
    const uint32_t number = ntohl(address.v4.sin_addr.s_addr);
    if (number == INADDR_BROADCAST)
        return true;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto numberOf = [](const sockaddr* any) {
            sockaddr_in v4{};
            std::memcpy(&v4, any, sizeof v4);
            return ntohl(v4.sin_addr.s_addr);
        };
        const uint32_t mask = numberOf(entry->ifa_netmask);
        // A subnet of one or two addresses has no broadcast address (RFC 3021).
        found = (~mask & ~1U) != 0 && (number & mask) == (numberOf(entry->ifa_addr) & mask) && (number | mask) == ~0U;
    }
    freeifaddrs(interfaces);
    return found;
}

std::vector<uint8_t> joined(std::span<const iovec> pieces)
{
    std::vector<uint8_t> bytes;
    for (const iovec& piece : pieces) {
        const auto* start = static_cast<const uint8_t*>(piece.iov_base);
        bytes.insert(bytes.end(), start, start + piece.iov_len);
    }
    return bytes;
}

} // namespace

int CSockDgram::Open(const CSockAddr* local, bool reuse)
{
    const SocketAddress* address = local ? local->GetAddr() : nullptr;
    if (!address && (local || reuse))
        return -1;

    Close();
    m_remote.reset();
    m_group.reset();
    m_groupInterface = {};
    if (Attach(Platform::openSocket(address ? address->family() : AF_INET, SOCK_DGRAM)) != 0)
        return NET_SYSTEM_FAILURE("create socket failed, %s\n.");
    if (!setSocketOption(GetHandle(), SOL_SOCKET, SO_RCVBUF, kBufferBytes))
        NET_SYSTEM_FAILURE("udp RCVBUF setsockopt failed! %s");
    if (!setSocketOption(GetHandle(), SOL_SOCKET, SO_SNDBUF, kBufferBytes))
        NET_SYSTEM_FAILURE("udp SNDBUF setsockopt failed! %s");
    return !address || bindTo(*address, reuse) == 0 ? 0 : abandon();
}

int CSockDgram::bindTo(const SocketAddress& local, bool reuse)
{
    if (reuse && local.port() != 0 && !setSocketOption(GetHandle(), SOL_SOCKET, SO_REUSEADDR, 1))
        return NET_SYSTEM_FAILURE("set reuseaddr failed!, %s");
    if (!local.isMulticast())
        return ::bind(GetHandle(), &local.any, local.length());

    SocketAddress everywhere;
    everywhere.any.sa_family = local.family();
    everywhere.setPort(local.port());
    return ::bind(GetHandle(), &everywhere.any, everywhere.length()) == 0 ? join(local) : -1;
}

int CSockDgram::join(const SocketAddress& group)
{
    if (group.family() == AF_INET) {
        if (!setSocketOption(GetHandle(), IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{group.v4.sin_addr, m_groupInterface}))
            return NET_SYSTEM_FAILURE("IP_ADD_MEMBERSHIP failed, %s");
    } else if (!setSocketOption(GetHandle(), IPPROTO_IPV6, IPV6_JOIN_GROUP, ipv6_mreq{group.v6.sin6_addr, 0})) {
        return NET_SYSTEM_FAILURE("IPV6_JOIN_GROUP failed, %s");
    }
    m_group = group;
    return 0;
}

int CSockDgram::SetRemote(const CSockAddr& remote)
{
    const SocketAddress* address = remoteAddressOf(remote);
    if (!address) {
        NET_ERROR("invalid remote addresst type!");
        return -1;
    }
    m_remote = *address;
    if (isBroadcast(*address)) {
        setSocketOption(GetHandle(), SOL_SOCKET, SO_BROADCAST, 1);
        return 0;
    }
    return address->isMulticast() ? 0 : connectTo(*address);
}

int CSockDgram::Send(std::span<const uint8_t> data, const CSockAddr* to)
{
    if (data.empty() || (to ? !to->IsValid() : !m_remote))
        return -1;
    const iovec piece = {const_cast<uint8_t*>(data.data()), data.size()};
    const int sent = sendDatagram({&piece, 1}, to ? *to->GetAddr() : *m_remote);
    return sent >= 0 ? sent : NET_SYSTEM_FAILURE("send to failed! %s");
}

int CSockDgram::WriteV(std::span<const iovec> pieces)
{
    if (pieces.empty() || !m_remote)
        return -1;
    if (pieces.size() > Platform::kMaxWritePieces)
        return Send(joined(pieces));
    const int sent = sendDatagram(pieces, *m_remote);
    return sent >= 0 ? sent : NET_SYSTEM_FAILURE("send failed! %s");
}

int CSockDgram::sendDatagram(std::span<const iovec> pieces, const SocketAddress& to)
{
    // A refusal is news of an earlier datagram. Reporting it clears it, and this one has not been sent yet.
    ssize_t sent = 0;
    do {
        sent = Platform::sendPieces(GetHandle(), pieces, &to);
    } while (sent < 0 && errno == ECONNREFUSED);
    return sent < 0 && Platform::isTransientError(errno) ? 0 : static_cast<int>(sent);
}

int CSockDgram::Recv(std::span<uint8_t> buffer, CSockAddr* from)
{
    if (buffer.empty())
        return -1;
    while (true) {
        SocketAddress sender;
        socklen_t senderLength = sizeof sender;
        const ssize_t size =
            ::recvfrom(GetHandle(), buffer.data(), buffer.size(), MSG_TRUNC, &sender.any, &senderLength);
        if (size < 0 && errno != ECONNREFUSED)
            return Platform::isTransientError(errno) ? 0 : NET_SYSTEM_FAILURE("recv from failed! %s");
        if (size <= 0 || static_cast<size_t>(size) > buffer.size())
            continue;
        if (from && from->SetSockAddr(sender) != 0 && from->GetType() == SockAddrType::IPv4)
            NET_ERROR("a ipv6 address can not put into CSockAddrIPv4!");
        return static_cast<int>(size);
    }
}

int CSockDgram::SetMulticastIF(uint32_t interfaceAddress)
{
    if (!m_group || m_group->family() != AF_INET)
        return -1;
    setSocketOption(GetHandle(), IPPROTO_IP, IP_DROP_MEMBERSHIP, ip_mreq{m_group->v4.sin_addr, m_groupInterface});
    m_groupInterface.s_addr = htonl(interfaceAddress);
    if (join(*m_group) != 0)
        return -1;
    const bool done = setSocketOption(GetHandle(), IPPROTO_IP, IP_MULTICAST_IF, m_groupInterface);
    return done ? 0 : NET_SYSTEM_FAILURE("IP_MULTICAST_IF failed, %s");
}

int CSockDgram::SetMulticastIF(std::string_view interfaceAddress)
{
    if (!m_group)
        return -1;
    if (m_group->family() == AF_INET6) {
        const bool done = setSocketOption(GetHandle(), IPPROTO_IPV6, IPV6_MULTICAST_IF, 0);
        return done ? 0 : NET_SYSTEM_FAILURE("IPV6_MULTICAST_IF faied, %s");
    }
    in_addr address = {};
    if (::inet_aton(std::string(interfaceAddress).c_str(), &address) == 0) {
        errno = EINVAL;
        return NET_SYSTEM_FAILURE("inet_addr failed,, %s");
    }
    return SetMulticastIF(ntohl(address.s_addr));
}

int CSockDgram::SetMulticastTTL(int ttl)
{
    const int hops = ttl & 0xFF;
    // The handle may have been attached, so only the socket knows its family.
    if (Platform::socketOption(GetHandle(), SOL_SOCKET, SO_DOMAIN) == AF_INET6) {
        const bool done = setSocketOption(GetHandle(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops);
        return done ? 0 : NET_SYSTEM_FAILURE("IP_MULTICAST_HOPS failed, %s");
    }
    const bool done = setSocketOption(GetHandle(), IPPROTO_IP, IP_MULTICAST_TTL, hops);
    return done ? 0 : NET_SYSTEM_FAILURE("IP_MULTICAST_TTL failed, %s");
}

} // namespace Zarvo::NetFramework
