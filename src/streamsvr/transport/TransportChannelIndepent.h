#pragma once

#include "streamsvr/transport/Transport.h"
#include "streamsvr/transport/TransportChannel.h"

#include <map>
#include <string>
#include <string_view>

namespace Zarvo::StreamSvr {

enum WorkMode { workModeSendOnly = 1, workModeSendRecv = 2 };

struct DataChannelInfo {
    int sockFd = 0; ///< A UDP socket. With 0, the channel opens one that sends to the remote address.
    int channelId = 0;
    std::string remoteIp{}; ///< With the port: where datagrams go and, if unicast, the only source that is heard.
    uint16_t remotePort = 0;
    bool ownsSock = true;
};

/// The channel with a UDP socket for each channel number. A received datagram comes as it is, with no interleave
/// header, and a socket's failure as channel -1 with an invalid frame. See CTransportChannel for threads and lifetime.
class CTransportChannelIndepent final : public CTransportChannel,
                                        public std::enable_shared_from_this<CTransportChannelIndepent> {
public:
    static std::shared_ptr<CTransportChannelIndepent> create(WorkMode workMode = workModeSendRecv);
    ~CTransportChannelIndepent() override { closeStrategy(); }

    /// "PKTHDR": whether a frame is packets behind interleave headers, which is the default. If not, it is cut into
    /// datagrams of as many units of "PKTSIZE" bytes as fit the "MTU".
    int setOption(std::string_view name, int value);
    /// Starts receiving on it unless the channel is send-only. On failure the socket stays the caller's.
    int addDataChannel(const DataChannelInfo& info);
    /// For the two buffer sizes, the multicast TTL and the SSRC filter.
    int setChannelOption(int channelId, TransportOption option, int value);
    /// Closes its socket. A callback for it that is under way may outlast the call.
    int removeDataChannel(int channelId);

    int setMediaAdapter(std::shared_ptr<IMediaAdapter> adapter) override;
    int setMediaCallback(const MediaCallback& callback) override;
    /// Sends each packet, without its header, as a datagram. Never waits: -1 also when the socket had no room for one.
    int sendMedia(const CMediaFrame& frame, int channelId) override;
    int setTransStrategyProcessor(std::shared_ptr<CTransportStrategy> strategy) override;
    int setStrategy(StrategyKind kind, int value) override;

    /// Stops the data channels that there are.
    void stop() override;
    void destroy() override;

private:
    static constexpr int kDefaultMtu = 1460;

    explicit CTransportChannelIndepent(WorkMode workMode)
        : CTransportChannel(ChannelKind::Independent), m_workMode(workMode)
    {
    }

    /// Null when there is none. Needs m_mutex.
    CTransport* find(int channelId) const;
    void startReceiving(CTransport& transport);
    void onData(int channelId, const CMediaFrame& packet);

    bool sendOrQueue(CMediaFrame frame, int channelId);
    bool sendFrame(ByteView bytes, int channelId);
    bool sendPackets(CTransport& transport, ByteView bytes, int channelId) const;
    bool sendUnits(CTransport& transport, ByteView bytes) const;
    int sendQueued(const CNAAMediaFrameImpl& frame, int budget, bool last);
    int sendQueuedPackets(CTransport& transport, const CNAAMediaFrameImpl& frame, int budget, bool last) const;

    const WorkMode m_workMode;

    /// Never held while waiting, or in a callback.
    std::mutex m_mutex;
    std::map<int, TransportPtr> m_dataChannels;
    bool m_destroyed = false;
    int m_mtu = kDefaultMtu;
    int m_packetSize = kDefaultMtu;
    bool m_packetHeaders = true;
};

} // namespace Zarvo::StreamSvr
