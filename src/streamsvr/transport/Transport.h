#pragma once

#include "infra/Function.h"
#include "netframework/MediaStreamReceiver.h"
#include "netframework/Sock.h"
#include "streamsvr/util/MediaFrame.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <variant>

namespace Zarvo::NetFramework {
class CMediaStreamSender;
}

namespace Zarvo::StreamSvr {

class CTransport;
class IStreamSeparator;

enum class TransportKind { Tcp = 0, Udp = 1 };

enum class SendKind {
    MediaEnd = 0,   ///< A media packet, or the last part of one.
    MediaStart = 1, ///< A part of a media packet that more will follow.
    Command = 2,    ///< An RTSP message.
};

enum TransportOption : int {
    transportOptSndBuffer = 0,      ///< Bytes.
    transportOptRecvBuffer = 1,     ///< Bytes.
    transportOptRemoteAddr = 2,     ///< UDP: an address.
    transportOptMulticastIf = 3,    ///< UDP: the text of an interface's address.
    transportOptMulticastTtl = 4,   ///< UDP.
    transportOptLowSpeedRecv = 5,   ///< TCP: milliseconds of pause before each receive pass.
    transportOptSsrcFilter = 6,     ///< UDP: the only SSRC to let through; 0 for all.
    transportOptCopyOptimizing = 7, ///< TCP: 1 puts the next separator in zero-copy mode.
};

struct TransportCloser {
    void operator()(CTransport* transport) const;
};

using TransportPtr = std::unique_ptr<CTransport, TransportCloser>;

/// One socket of a transport channel: sends without waiting, and reads what has arrived on a tick of 20 ms.
///
/// Any thread may call it until it is closed. The data callback runs on a reactor thread with no lock held and may
/// call anything. Nothing waits for it, so it may outlast stopRecv() and close(), and must itself keep alive what it
/// uses.
class CTransport : public NetFramework::CMediaStreamReceiver {
public:
    /// A channel number and a packet; or an error code and an invalid frame.
    using DataCallback = Infra::TFunction2<int, int, const CMediaFrame&>;
    using OptionValue = std::variant<int, const NetFramework::CSockAddr*, std::string_view>;

    /// Null on failure, and the socket then stays the caller's. Without `owns`, close() leaves it open.
    static TransportPtr create(TransportKind kind, int handle, bool owns = true);
    static TransportPtr createTcp(const std::shared_ptr<NetFramework::CSock>& sock, bool owns);

    /// Is done with the socket when it returns. The reactor deletes the transport later.
    void close();

    void setDataCallback(const DataCallback& callback);
    virtual void startRecv();
    virtual void stopRecv();

    virtual int setOption(TransportOption option, const OptionValue& value) = 0;
    /// UDP: the channel number under which datagrams are reported.
    virtual int setChannelId(int /*channel*/) { return -1; }
    /// TCP: what cuts the stream into packets. It takes over the status of the one before it.
    virtual int setStreamSeparator(std::shared_ptr<IStreamSeparator> /*separator*/) { return -1; }
    /// TCP: one write, ahead of anything that waits.
    virtual int sendDirect(ByteView /*data*/) { return -1; }
    /// The bytes taken, which is 0 when the socket is full, or -1.
    virtual int send(ByteView data, SendKind kind) = 0;
    /// TCP: the same for media in two pieces, which leave in one write.
    virtual int sendGathered(ByteView /*head*/, ByteView /*body*/, SendKind /*kind*/) { return -1; }

protected:
    /// A receive pass ends after this long, so that a peer that never pauses cannot starve the thread's other sockets.
    static constexpr uint64_t kMaxPassMs = 20;

    CTransport() = default;

    bool receiving() const { return m_receiving; }
    DataCallback dataCallback() const;
    bool hasDataCallback() const;
    /// Logs and says no to a null pointer.
    bool checkData(ByteView data) const;
    /// Logs the system's reason for a result below 0. Returns the result.
    int explained(int result) const;

private:
    virtual void releaseSocket() = 0;
    int handle_close(CNetHandler* self) override;

    mutable std::mutex m_mutex;
    DataCallback m_dataCallback;
    std::atomic<bool> m_receiving = false;
};

/// A new sender, which ends with its Close().
NetFramework::CMediaStreamSender* createMediaStreamSender();

} // namespace Zarvo::StreamSvr
