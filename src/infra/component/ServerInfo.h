#pragma once

#include <cstdint>
#include <string>

namespace Zarvo::Component {

/// Where a component lives and who logs in there. A plain value; the empty one means this process.
/// Two lookups share a client only when every field is equal.
struct ServerInfo {
    enum class Transport { Tcp, Udp };

    std::string address{};
    uint16_t port = 0;
    uint16_t timeoutMs = 0;

    std::string userName{};
    std::string password{};      ///< For the password type "HttpDigest", the peer's response.
    std::string passwordType{};  ///< "Plain" or "HttpDigest"
    std::string random{};        ///< The nonce of a digest login.
    std::string authorityInfo{}; ///< What else went into the digest.
    std::string loginType{};
    std::string clientType{};
    std::string clientAddress{};

    std::string protocol{};
    std::string streamUrl{};
    int subtype = 0;
    Transport transport = Transport::Tcp;

    bool operator==(const ServerInfo&) const = default;
    bool isLocal() const { return *this == ServerInfo{}; }
};

} // namespace Zarvo::Component
