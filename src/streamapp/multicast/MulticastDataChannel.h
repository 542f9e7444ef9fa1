#pragma once

#include "streamapp/server/SessionSdp.h"
#include "streamsvr/transport/TransportChannelIndepent.h"

namespace Zarvo::StreamApp {

enum class DataChannelResult { Added, NoSocket, Refused };

/// Has `transport` send that channel to the destination, from a socket with the destination's port. With a
/// `sendBufferSize` of 0 the socket keeps its own. Any thread may call it.
DataChannelResult addMulticastDataChannel(StreamSvr::CTransportChannelIndepent& transport, int channelId,
                                          const MulticastInfo& destination, int sendBufferSize);

} // namespace Zarvo::StreamApp
