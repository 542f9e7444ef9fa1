/*
 * Finds and binds neighbouring UDP ports by trying pairs in turn. One counter serves the whole
 * process, and `errno` tells the search whether a failed pair is merely taken.
 */
#include "streamapp/client/PortPair.h"

#include <atomic>
#include <cerrno>

namespace Zarvo::StreamApp {

namespace {

using NetFramework::CSockDgram;

constexpr unsigned kFirstPort = 10000;
constexpr unsigned kLastEvenPort = 60000;
// (60000 - 10000) / 2 + 1 = 25001 pairs.
constexpr unsigned kPairCount = (kLastEvenPort - kFirstPort) / 2 + 1;

PortPair nextPair()
{
    static std::atomic<uint64_t> taken = 0;
    // Count 0 gives 10000, count 25000 gives 60000, and count 25001 starts again at 10000. The
    // atomic counter gives threads that search at once different turns.
    const auto port = static_cast<uint16_t>(kFirstPort + 2 * (taken++ % kPairCount));
    return {port, static_cast<uint16_t>(port + 1)};
}

bool bindTo(CSockDgram& socket, std::string_view host, uint16_t port, bool reuse)
{
    const NetFramework::CSockAddrStorage address(host, port);
    return address.IsValid() && socket.Open(&address, reuse) == 0;
}

} // namespace

bool openPortPair(std::string_view host, PortPair ports, bool reuse, CSockDgram& rtp, CSockDgram& rtcp)
{
    rtp.Close();
    rtcp.Close();
    if (bindTo(rtp, host, ports.rtp, reuse) && bindTo(rtcp, host, ports.rtcp, reuse))
        return true;
    // Saved because `Close` may change `errno`, which `openContinuousPair` reads next.
    const int reason = errno;
    rtp.Close();
    errno = reason;
    return false;
}

std::optional<PortPair> openContinuousPair(std::string_view host, CSockDgram& rtp, CSockDgram& rtcp)
{
    for (unsigned attempt = 0; attempt < kPairCount; ++attempt) {
        const PortPair ports = nextPair();
        if (openPortPair(host, ports, false, rtp, rtcp))
            return ports;
        // Only a port in use is worth another try; other errors end the search.
        if (errno != EADDRINUSE)
            break;
    }
    return std::nullopt;
}

std::optional<PortPair> getContinuousPair()
{
    // Bound only as a test: the caller gets the numbers, not the sockets.
    CSockDgram rtp;
    CSockDgram rtcp;
    return openContinuousPair("0.0.0.0", rtp, rtcp);
}

} // namespace Zarvo::StreamApp
