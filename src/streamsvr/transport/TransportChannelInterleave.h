#pragma once

#include "streamsvr/transport/Transport.h"
#include "streamsvr/transport/TransportChannel.h"

#include <set>
#include <string_view>

namespace Zarvo::StreamSvr {

/// The channel of one TCP connection, on which RTSP messages and media take turns. Give it the socket, the callbacks
/// and the options, and then a separator, which starts receiving. See CTransportChannel for threads and lifetime.
class CTransportChannelInterleave final : public CTransportChannel,
                                          public std::enable_shared_from_this<CTransportChannelInterleave> {
public:
    /// One text message. Where there is no exception callback, an invalid frame tells that the connection has failed.
    using CommandCallback = Infra::TFunction1<int, const CMediaFrame&>;
    /// Called once, after the last packet: with -1 when the peer closed or receiving failed, with 0 when sending did.
    using ExceptionCallback = Infra::TFunction1<int, int>;

    static std::shared_ptr<CTransportChannelInterleave> create();
    ~CTransportChannelInterleave() override;

    /// Once only. With `owns`, destroy() ends the connection. On failure the socket stays the caller's.
    int setInterleaveChannelSock(int handle, bool owns);
    int setInterleaveChannelSock(std::shared_ptr<NetFramework::CSock> sock, bool owns);

    // Once only, each.
    int setCommandCallback(const CommandCallback& callback);
    int setExceptionCallback(const ExceptionCallback& callback);
    int setMediaCallback(const MediaCallback& callback) override;
    int setMediaAdapter(std::shared_ptr<IMediaAdapter> adapter) override;

    /// "TransportOptSndBuffer" and "TransportOptRecvBuffer" in bytes, "RecvInteval" in milliseconds, and
    /// "TransportRtpPacketOptimizing", whose 1 makes the next separator hand out views.
    int setOption(std::string_view name, int value);
    /// Starts receiving if the command or the media callback is set. A later separator carries on with the bytes
    /// that the one before it has not put out.
    int setStreamSeparator(std::shared_ptr<IStreamSeparator> separator);
    /// Allows sendMedia on that channel number.
    int addInterleaveChannel(int channel);

    /// Hands the callbacks a packet or message, on this thread, as if this connection had just brought it. It waits for
    /// a callback on another thread.
    void onData(int channel, const CMediaFrame& packet);

    /// Never waits: what cannot go out now follows by itself, between two media frames. The message's length, or -1.
    int sendCommand(ByteView message);
    int sendCommand(const CMediaFrame& message) { return sendCommand(message.bytes()); }
    /// Sends the frame's extra data and then its bytes. Without a strategy it waits while the socket is full. 30 s
    /// without progress fail the connection.
    int sendMedia(const CMediaFrame& frame, int channel) override;
    /// Without a strategy it goes as a command does.
    int sendReport(const CMediaFrame& report, int channel) override;
    int setTransStrategyProcessor(std::shared_ptr<CTransportStrategy> strategy) override;
    int setStrategy(StrategyKind kind, int value) override;
    void setFrameState(CFrameState* statistics) override { m_frameState = statistics; }

    /// Final: receiving cannot be started again.
    void stop() override;
    void destroy() override;

private:
    CTransportChannelInterleave() : CTransportChannel(ChannelKind::Interleaved) {}

    template <typename Create>
    int openTransport(Create create);
    /// Logs the failure of `operation` when there is none. Needs m_mutex.
    bool requireTransport(const char* operation) const;

    bool deliverControl(int code, const CMediaFrame& message);

    int checkSendChannel(int channel) const;
    bool sendFrame(const CMediaFrame& frame, int channel);
    bool sendAll(ByteView extra, ByteView body);
    int sendQueued(const CNAAMediaFrameImpl& frame, int budget, bool last);
    void reportSent(const CNAAMediaFrameImpl& frame, int sent, int budget);

    /// Keeps frames whole and in order. Held while waiting for the socket, and taken before m_mutex.
    std::mutex m_sendMutex;
    std::atomic<CFrameState*> m_frameState = nullptr;
    std::atomic<bool> m_bypassStrategy = false;

    /// Never held while waiting, or in a callback.
    mutable std::mutex m_mutex;
    TransportPtr m_transport;
    bool m_hadTransport = false;
    std::optional<CommandCallback> m_commandCallback;
    std::optional<ExceptionCallback> m_exceptionCallback;
    std::set<int> m_enabledChannels;
};

} // namespace Zarvo::StreamSvr
