#pragma once

#include "streamsvr/transport/TcpWriter.h"

namespace Zarvo::StreamSvr {

struct SeparatorStatus;

/// Carries an RTSP connection. A failure in either direction reaches the data callback once, behind the last packet,
/// and the transport then stays dead. See CTransport for threads and TcpWriter for what send() does.
class CTransportTcp final : public CTransport {
public:
    /// With `endsConnection`, close() ends the connection even while others still share the socket.
    explicit CTransportTcp(std::shared_ptr<NetFramework::CSockStream> sock, bool endsConnection = false);

    /// Needs the data callback and a separator.
    void startRecv() override;
    /// Also drops the data callback.
    void stopRecv() override;
    int setOption(TransportOption option, const OptionValue& value) override;
    int setStreamSeparator(std::shared_ptr<IStreamSeparator> separator) override;
    int sendDirect(ByteView data) override;
    int send(ByteView data, SendKind kind) override;
    int sendGathered(ByteView head, ByteView body, SendKind kind) override;

private:
    struct Reading {
        int result = 0; ///< The bytes read, 0 when there are none for now, or -1.
        std::shared_ptr<SeparatorStatus> separated{};
        bool drained = false; ///< The socket gave less than there was room for, so it has no more for now.
    };

    ~CTransportTcp() override = default;

    void releaseSocket() override;
    int64_t handle_timeout(int timerId) override;
    int handle_receive() override;
    void afterPass(bool readSomething);
    bool pauseIsOver();
    Reading read();
    /// Needs m_sendMutex.
    void afterSend();
    /// Needs m_sendMutex.
    void noteSendState();

    const bool m_endsConnection;
    std::shared_ptr<NetFramework::CSockStream> m_sock; ///< Null once closed, which takes both locks.
    NetFramework::CSslStream* const m_tls;             ///< m_sock when it is TLS, else null.

    std::mutex m_sendMutex;
    std::optional<TcpWriter> m_writer;
    int m_flushTimer = 0; ///< While one runs.
    /// What m_writer says, for the receiving thread: it would otherwise wait for the lock while a send is under way.
    std::atomic<bool> m_sendFailed = false;

    std::mutex m_receiveMutex;
    std::shared_ptr<IStreamSeparator> m_separator;
    bool m_copyOptimizing = false;

    std::atomic<bool> m_dead = false;
    std::atomic<int> m_pauseMs = 0;
    std::optional<uint64_t> m_pauseEnds; ///< The receiving thread's.
    uint64_t m_pauseAlarm = 0;           ///< The receiving thread's: the end of the pause that a timer will announce.
};

} // namespace Zarvo::StreamSvr
