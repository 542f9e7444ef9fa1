#pragma once

#include "netframework/Sock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Zarvo::NetFramework {

/// A UDP socket, for unicast, multicast and broadcast. A peer that is not listening is no error. See CSock for results
/// and threads.
class CSockDgram : public CSock {
public:
    CSockDgram() : CSock(-1, SockType::Dgram) {}

    /// Opens a new handle bound to `local`; without one, an unbound IPv4 socket. A multicast address binds the port
    /// on all interfaces and joins that group.
    int Open(const CSockAddr* local, bool reuse = false);
    /// Where datagrams go by default. A unicast remote also becomes the only one that is heard.
    int SetRemote(const CSockAddr& remote);

    /// Sends one datagram to `to`, or to the remote.
    int Send(std::span<const uint8_t> data, const CSockAddr* to = nullptr);
    /// Sends the pieces as one datagram to the remote.
    int WriteV(std::span<const iovec> pieces);
    /// Receives one datagram. Those that are empty or larger than `buffer` are dropped.
    int Recv(std::span<uint8_t> buffer, CSockAddr* from = nullptr);

    /// Moves the joined group, and what is sent to groups, to the interface with that address.
    int SetMulticastIF(uint32_t interfaceAddress);
    int SetMulticastIF(std::string_view interfaceAddress);
    /// Only the low byte counts.
    int SetMulticastTTL(int ttl);

private:
    int bindTo(const Platform::SocketAddress& local, bool reuse);
    int join(const Platform::SocketAddress& group);
    int sendDatagram(std::span<const iovec> pieces, const Platform::SocketAddress& to);

    std::optional<Platform::SocketAddress> m_remote;
    std::optional<Platform::SocketAddress> m_group;
    in_addr m_groupInterface = {};
};

} // namespace Zarvo::NetFramework
