#include "netframework/SockAddr.h"

#include "netframework/NetLog.h"

#include <cstring>

namespace Zarvo::NetFramework {

using Platform::SocketAddress;

namespace {

/// Where the IPv4 address lies in ::ffff:a.b.c.d.
constexpr size_t kMappedOffset = 12;

bool isMapped(const SocketAddress& address)
{
    return address.family() == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&address.v6.sin6_addr);
}

SocketAddress mapped(const SocketAddress& ipv4)
{
    SocketAddress address;
    address.v6.sin6_family = AF_INET6;
    uint8_t* bytes = address.v6.sin6_addr.s6_addr;
    bytes[kMappedOffset - 2] = bytes[kMappedOffset - 1] = 0xFF;
    std::memcpy(bytes + kMappedOffset, &ipv4.v4.sin_addr, sizeof(in_addr));
    return address;
}

SocketAddress fromIPv4(uint32_t hostOrder)
{
    SocketAddress address;
    address.v4.sin_family = AF_INET;
    address.v4.sin_addr.s_addr = htonl(hostOrder);
    return address;
}

bool looksLikeIPv6(std::string_view host)
{
    return host.find(':') != std::string_view::npos;
}

std::optional<SocketAddress> resolveIPv4(std::string_view host)
{
    if (host.empty())
        return fromIPv4(INADDR_ANY);
    if (!looksLikeIPv6(host))
        return CGetHostByName::GetAddressInfo(host, AF_INET);

    const std::optional<SocketAddress> ipv6 = CGetHostByName::GetAddressInfo(host, AF_INET6);
    if (!ipv6 || !isMapped(*ipv6))
        return std::nullopt;
    SocketAddress address = fromIPv4(INADDR_ANY);
    std::memcpy(&address.v4.sin_addr, ipv6->v6.sin6_addr.s6_addr + kMappedOffset, sizeof(in_addr));
    return address;
}

} // namespace

std::optional<SocketAddress> CGetHostByName::GetAddressInfo(std::string_view name, int family)
{
    if (family != AF_INET6)
        return Platform::resolveHost(name, AF_INET);

    std::string error;
    if (std::optional<SocketAddress> ipv6 = Platform::resolveHost(name, AF_INET6, &error))
        return ipv6;
    if (const std::optional<SocketAddress> ipv4 = Platform::resolveHost(name, AF_INET))
        return mapped(*ipv4);
    NET_STATIC_ERROR("getaddrinfo error:%s", error.c_str());
    return std::nullopt;
}

CSockAddr::CSockAddr(SockAddrType type, int family) : m_type(type)
{
    m_address.any.sa_family = family;
}

int CSockAddr::SetPort(uint16_t port)
{
    m_address.setPort(port);
    return 0;
}

int CSockAddr::SetAddr(std::string_view host, uint16_t port)
{
    return SetIp(host) == 0 ? SetPort(port) : -1;
}

int CSockAddr::setHost(const std::optional<SocketAddress>& host)
{
    const uint16_t port = m_address.port();
    m_address = host.value_or(SocketAddress());
    m_address.setPort(port);
    return host ? 0 : -1;
}

CSockAddrIPv4::CSockAddrIPv4(const sockaddr_in& address)
    : CSockAddrIPv4(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port))
{
}

CSockAddrIPv4::CSockAddrIPv4(uint32_t address, uint16_t port) : CSockAddrIPv4()
{
    SetIp(address);
    SetPort(port);
}

CSockAddrIPv4::CSockAddrIPv4(std::string_view host, uint16_t port) : CSockAddrIPv4()
{
    SetAddr(host, port);
}

bool CSockAddrIPv4::IsValid() const
{
    return GetAddr() && (GetIp() != INADDR_BROADCAST || GetPort() != 0);
}

int CSockAddrIPv4::SetSockAddr(const SocketAddress& address)
{
    if (address.family() != AF_INET)
        return -1;
    m_address = address;
    return 0;
}

int CSockAddrIPv4::SetIp(std::string_view host)
{
    return setHost(resolveIPv4(host));
}

int CSockAddrIPv4::SetIp(uint32_t address)
{
    return setHost(fromIPv4(address));
}

CSockAddrIPv6::CSockAddrIPv6(const sockaddr_in6& address) : CSockAddrIPv6()
{
    SetSockAddr({.v6 = address});
}

bool CSockAddrIPv6::IsValid() const
{
    return GetPort() != 0 && !IN6_IS_ADDR_UNSPECIFIED(&m_address.v6.sin6_addr);
}

int CSockAddrIPv6::SetSockAddr(const SocketAddress& address)
{
    if (address.family() != AF_INET6)
        return -1;
    m_address = address;
    return 0;
}

int CSockAddrIPv6::SetIp(std::string_view host)
{
    return setHost(CGetHostByName::GetAddressInfo(host, AF_INET6));
}

CSockAddrStorage::CSockAddrStorage(std::string_view host, uint16_t port) : CSockAddrStorage()
{
    SetAddr(host, port);
}

bool CSockAddrStorage::IsValid() const
{
    return !m_text.empty() && m_address.port() != 0;
}

int CSockAddrStorage::SetSockAddr(const SocketAddress& address)
{
    std::string text = address.length() == 0 ? std::string() : address.text();
    if (text.empty())
        return -1;
    m_address = address;
    m_text = std::move(text);
    return 0;
}

int CSockAddrStorage::SetIp(std::string_view host)
{
    std::optional<SocketAddress> address = looksLikeIPv6(host) ? std::nullopt : resolveIPv4(host);
    if (!address)
        address = CGetHostByName::GetAddressInfo(host, AF_INET6);
    m_text = address ? host : "";
    return setHost(address);
}

SockAddrType CSockAddrStorage::GetIpType() const
{
    if (!GetAddr())
        return SockAddrType::None;
    return m_address.family() == AF_INET || isMapped(m_address) ? SockAddrType::IPv4 : SockAddrType::IPv6;
}

SockAddrType CSockAddrStorage::GetRealType() const
{
    if (!IsValid())
        return SockAddrType::None;
    return m_address.family() == AF_INET ? SockAddrType::IPv4 : SockAddrType::IPv6;
}

} // namespace Zarvo::NetFramework
