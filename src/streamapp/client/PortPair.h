// Local UDP ports for RTP and RTCP: an even one and the next. The process takes them in turn from 10000 to 60001, and
// skips those that anyone else has bound. Any thread may call these.
#pragma once

#include "netframework/SockDgram.h"

namespace Zarvo::StreamApp {

struct PortPair {
    uint16_t rtp = 0;
    uint16_t rtcp = 0;
};

/// Binds both sockets on `host`, or neither.
bool openPortPair(std::string_view host, PortPair ports, bool reuse, NetFramework::CSockDgram& rtp,
                  NetFramework::CSockDgram& rtcp);

/// Binds both sockets on `host` to the next free pair. Nothing when a whole round finds none.
std::optional<PortPair> openContinuousPair(std::string_view host, NetFramework::CSockDgram& rtp,
                                           NetFramework::CSockDgram& rtcp);

/// The next pair that is free at this moment; another process may take it before the caller does.
std::optional<PortPair> getContinuousPair();

} // namespace Zarvo::StreamApp
