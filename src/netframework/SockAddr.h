#pragma once

#include "platform/Socket.h"

#include <cstdint>
#include <string>
#include <string_view>

// Socket addresses. They are plain values; ports and IPv4 numbers are in host order. Setting one from a name may block
// on the resolver, and a text that does not resolve leaves no address at all.
namespace Zarvo::NetFramework {

enum class SockAddrType { None = 0, IPv4 = 1, IPv6 = 2, Storage = 3 };

/// What the sockets take and fill, whatever the family.
class CSockAddr {
public:
    virtual ~CSockAddr() = default;

    SockAddrType GetType() const { return m_type; }
    /// The address as the system takes it; null when there is none.
    const Platform::SocketAddress* GetAddr() const { return m_address.family() == AF_UNSPEC ? nullptr : &m_address; }
    int GetAddrLen() const { return static_cast<int>(m_address.length()); }
    virtual bool IsValid() const = 0;

    /// 0, or -1 and no change when this class cannot hold that family.
    virtual int SetSockAddr(const Platform::SocketAddress& address) = 0;
    /// Sets the address from a numeric text or a name and keeps the port. 0 or -1.
    virtual int SetIp(std::string_view host) = 0;
    int SetPort(uint16_t port);
    /// SetIp and, if that succeeds, SetPort.
    int SetAddr(std::string_view host, uint16_t port);

    virtual uint16_t GetPort() const { return m_address.port(); }
    /// The address as text; empty when there is none.
    virtual std::string GetIpStr() const { return m_address.text(); }

protected:
    CSockAddr(SockAddrType type, int family);
    CSockAddr(const CSockAddr&) = default;
    CSockAddr& operator=(const CSockAddr&) = default;

    /// Takes the outcome of a lookup and keeps the port. 0, or -1 when there is none.
    int setHost(const std::optional<Platform::SocketAddress>& host);

    Platform::SocketAddress m_address;

private:
    SockAddrType m_type;
};

/// An IPv4 address, at first 0.0.0.0:0. The empty text is that "any" address too.
class CSockAddrIPv4 final : public CSockAddr {
public:
    CSockAddrIPv4() : CSockAddr(SockAddrType::IPv4, AF_INET) {}
    explicit CSockAddrIPv4(const sockaddr_in& address);
    CSockAddrIPv4(uint32_t address, uint16_t port);
    CSockAddrIPv4(std::string_view host, uint16_t port);

    /// True for every address but 255.255.255.255:0.
    bool IsValid() const override;
    int SetSockAddr(const Platform::SocketAddress& address) override;
    /// Also takes an IPv4-mapped IPv6 text.
    int SetIp(std::string_view host) override;
    int SetIp(uint32_t address);
    uint32_t GetIp() const { return ntohl(m_address.v4.sin_addr.s_addr); }
};

/// An IPv6 address, at first [::]:0. An IPv4 host becomes its IPv4-mapped form.
class CSockAddrIPv6 final : public CSockAddr {
public:
    CSockAddrIPv6() : CSockAddr(SockAddrType::IPv6, AF_INET6) {}
    explicit CSockAddrIPv6(const sockaddr_in6& address);

    /// True when neither the port nor the address is zero.
    bool IsValid() const override;
    int SetSockAddr(const Platform::SocketAddress& address) override;
    int SetIp(std::string_view host) override;
};

/// An address given as text that may turn out to be of either family. IPv4 is preferred.
class CSockAddrStorage final : public CSockAddr {
public:
    CSockAddrStorage() : CSockAddr(SockAddrType::Storage, AF_UNSPEC) {}
    CSockAddrStorage(std::string_view host, uint16_t port);

    /// True with a resolved, non-empty text and a port other than 0.
    bool IsValid() const override;
    int SetSockAddr(const Platform::SocketAddress& address) override;
    int SetIp(std::string_view host) override;
    /// 0 unless the address is valid.
    uint16_t GetPort() const override { return IsValid() ? m_address.port() : 0; }
    /// The text as it was given, so a name stays a name.
    std::string GetIpStr() const override { return m_text; }

    /// What the host speaks: an IPv4-mapped IPv6 address counts as IPv4.
    SockAddrType GetIpType() const;
    /// The family of a socket for this address; None unless it is valid.
    SockAddrType GetRealType() const;

private:
    std::string m_text;
};

/// The name resolver. It waits as long as the system's resolver does. Any thread may call it.
class CGetHostByName {
public:
    /// The first address of `name` in `family` (AF_INET or AF_INET6). For AF_INET6 a host that has only an IPv4
    /// address gives the IPv4-mapped one.
    static std::optional<Platform::SocketAddress> GetAddressInfo(std::string_view name, int family);
};

} // namespace Zarvo::NetFramework
