#pragma once

#include "netframework/SockDgram.h"
#include "support/Wait.h"

#include <poll.h>

namespace Zarvo::Test {

/// Receives what is sent to a group's port, or to one of this host. One thread at a time.
class GroupListener {
public:
    GroupListener(const std::string& address, int port)
    {
        const NetFramework::CSockAddrIPv4 local(address, static_cast<uint16_t>(port));
        if (m_sock.Open(&local, true) < 0)
            throw std::runtime_error("cannot listen on " + address);
    }

    /// Empty when none comes in time.
    Bytes next(std::chrono::milliseconds limit = kPatience)
    {
        pollfd readable{m_sock.GetHandle(), POLLIN, 0};
        Bytes datagram(UINT16_MAX);
        const bool arrived = ::poll(&readable, 1, static_cast<int>(limit.count())) > 0;
        datagram.resize(arrived ? std::max(m_sock.Recv(datagram), 0) : 0);
        return datagram;
    }

    /// Those that have come so far.
    std::vector<Bytes> take()
    {
        std::vector<Bytes> all;
        for (Bytes datagram; !(datagram = next({})).empty();)
            all.push_back(datagram);
        return all;
    }

    /// Reads on until nothing has come for the time of several frames.
    [[nodiscard]] bool fallsSilent()
    {
        return eventually([this] { return take().empty() && next(std::chrono::milliseconds(300)).empty(); });
    }

    /// Reads RTP packets, and says how often their sequence number did not follow on.
    int countGaps(int packets)
    {
        int gaps = 0;
        for (int previous = -1; packets-- > 0;) {
            const Bytes packet = next();
            const int sequence = packet.at(2) << 8 | packet.at(3);
            gaps += previous >= 0 && sequence != (previous + 1) % 65536;
            previous = sequence;
        }
        return gaps;
    }

private:
    NetFramework::CSockDgram m_sock;
};

} // namespace Zarvo::Test
