#include "streamapp/multicast/MulticastDataChannel.h"

#include "netframework/SockDgram.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

DataChannelResult addMulticastDataChannel(StreamSvr::CTransportChannelIndepent& transport, int channelId,
                                          const MulticastInfo& destination, int sendBufferSize)
{
    const auto port = static_cast<uint16_t>(destination.port);
    const NetFramework::CSockAddrStorage local(contains(destination.address, ":") ? "::" : "0.0.0.0", port);
    NetFramework::CSockDgram sock;
    if (!isPort(destination.port) || sock.Open(&local, true) < 0)
        return DataChannelResult::NoSocket;
    if (destination.address.empty() ||
        transport.addDataChannel({sock.GetHandle(), channelId, destination.address, port, true}) < 0) {
        STREAM_LOG_STATIC(Error, "m_transportChannel->addDataChannel error! fd:%d, chn:%d, mult ip:%s, port:%d\n",
                          sock.GetHandle(), channelId, destination.address.c_str(), port);
        return DataChannelResult::Refused;
    }
    sock.Detach();
    transport.setChannelOption(channelId, StreamSvr::transportOptMulticastTtl, destination.ttl);
    if (sendBufferSize > 0)
        transport.setChannelOption(channelId, StreamSvr::transportOptSndBuffer, sendBufferSize);
    return DataChannelResult::Added;
}

} // namespace Zarvo::StreamApp
