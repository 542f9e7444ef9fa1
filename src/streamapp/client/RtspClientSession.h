#pragma once

#include "streamapp/client/StreamClientEncryptInfo.h"
#include "streamapp/rtsp/RtspInfo.h"
#include "streamsvr/media/MediaTypes.h"
#include "streamsvr/protocol/SdpParser.h"

#include <memory>
#include <string_view>

namespace Zarvo::StreamApp {

enum class TransportProtocol { Udp = 0, Tcp = 1, Multicast = 2 };

/// What a session posts to its owner's `handle_message`. Nothing follows MSG_RTSP_FAIL.
enum RtspClientMsg : int {
    MSG_RTSP_FAIL = 0x1000,  ///< With an RtspClientError. The session stays until its owner closes it.
    MSG_RTSP_READY = 0x1001, ///< Set the frame callback, set media up and play; all anew if it comes again.
    MSG_RTSP_PAUSE = 0x1002,
    MSG_RTSP_PLAY = 0x1003,
    MSG_RTSP_FINISH = 0x1004,   ///< The server's notice "File Over".
    MSG_RTSP_AUTHFAIL = 0x1005, ///< A request that answered a challenge was challenged again.
    MSG_RTSP_USRMSG = 0x1006,   ///< With the server's user code.
    /// With the RtspMethod of a PAUSE, or of a PLAY after the first, that the server refused. The session goes on as
    /// it was before the request.
    MSG_RTSP_REFUSED = 0x1007,
};

enum class RtspClientError : int {
    Unspecified = 0, ///< The UDP sockets or the decryption could not be set up.
    BadMessage = 0x110A0001,
    ConnectFailed = 0x110A0002,
    RequestFailed = 0x110A0003, ///< Also: the media could not be set up, or the connection broke.
    Timeout = 0x110A0004,
    RedirectFailed = 0x1009012E,
    UnexpectedReply = 0x10090190,
    Unauthorized = 0x10090191,
    Refused = 0x10090193,     ///< Any status from 400 on that has no code of its own.
    ServerEnded = 0x100901F4, ///< An RTCP BYE, or the notice "Internal Error".
    Unavailable = 0x100901F7,
};

struct RtspMediaInfo {
    StreamSvr::SdpMediaType type;
    StreamSvr::SdpDirection direction;
};

/// One RTSP dialogue with one server, as its owner sees it. The owner is a reactor handler and hears of progress
/// through RtspClientMsg messages.
///
/// Any thread may call it, the frame callback too. Results are 0 or -1. It runs until `close`, whoever holds it, and
/// is harmless afterwards.
class CRtspClientSession {
public:
    /// Sees every request sent and every reply handled. It runs under the session's lock, so it must not call back.
    using MessageObserver = Infra::TFunction1<void, std::string_view>;

    /// Null for an unknown protocol. `forceRtp` declines a server's offer of the private framing.
    static std::shared_ptr<CRtspClientSession> create(TransportProtocol protocol, bool forceRtp = false);
    virtual ~CRtspClientSession() = default;

    /// The sender that its messages name.
    virtual int id() const = 0;

    // Before Init.
    virtual void setPacketType(RtspPacketType type) = 0;
    virtual void enableBackChannel() = 0;
    virtual void setEncryptInfo(const StreamClientEncryptInfo& info) = 0;
    /// In bytes, for the RTP sockets of a UDP session and for the RTSP connection. 0 leaves the system's size.
    virtual void setReceiveBuffers(int udp, int connection) = 0;
    /// Credentials in the URL take the place of these.
    virtual void SetAuthrization(std::string_view user, std::string_view password) = 0;
    /// RtspMethod::Response stands for every request; Setup for the media that have been set up so far.
    virtual int addHeader(std::string_view name, std::string_view value, RtspMethod method) = 0;

    /// Connects, or takes over `socket` if that is above 0, and asks for the description. Blocks while a host name is
    /// resolved. A second call begins anew.
    virtual int Init(std::string_view url, int ownerId, int socket = 0, const MessageObserver& observer = {}) = 0;

    // After MSG_RTSP_READY.
    virtual int getMediaCount() const = 0;
    virtual RtspMediaInfo getMediaInfo(int index) const = 0;
    /// These two wait for a frame callback on another thread, so hold no lock that it takes.
    virtual int setFrameCallback(StreamSvr::SessionPacketType type, const StreamSvr::DataProc& callback) = 0;
    virtual int stopFrameCallback(StreamSvr::SessionPacketType type) = 0;

    virtual int setupMedia(int index) = 0;
    /// For the next Play.
    virtual void setPlayRange(const RtspRange& range, double speed, bool useScale) = 0;
    /// Sets every medium up if none has been. Until the first PLAY has been answered, a further Play or a pause waits
    /// for that answer, and follows it in order.
    virtual int Play() = 0;
    /// Posts MSG_RTSP_PAUSE at once when the media are set up and at rest already.
    virtual void pause() = 0;
    /// Asks the server for a key frame.
    virtual bool force_iframe() = 0;
    /// Queues a request and gives its CSeq. One that cannot follow those before it fails the session.
    virtual uint32_t send_command(RtspMethod method) = 0;
    /// One ZVAV audio frame for the back channel. Waits while the socket is full.
    virtual int send_data(StreamSvr::CMediaFrame frame) = 0;

    /// Sends TEARDOWN and posts no more messages. It never waits, so a frame callback may outlast it unless
    /// `stopFrameCallback` came first.
    virtual void close() = 0;
};

} // namespace Zarvo::StreamApp
