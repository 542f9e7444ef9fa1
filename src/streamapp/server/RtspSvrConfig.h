#pragma once

#include "streamapp/config/ConfigItems.h"
#include "streamapp/server/ServerProcs.h"
#include "streamsvr/media/StreamSource.h"
#include "streamsvr/media/transformat/Transformat.h"
#include "streamsvr/transport/TransportStrategy.h"

#include <array>

namespace Zarvo::StreamApp {

/// Bits for the kinds of session.
enum SessionKind : int { kTalkSession = 1, kLiveSession = 2, kVodSession = 4 };

/// Bits for the transports offered. Multicast always is.
enum TransportBit : uint8_t { kTcpPrivate = 1, kTcpRtp = 2, kUdpPrivate = 4, kUdpRtp = 8 };

enum class UdpSendStrategy { None = 0, Uniform = 1 };

/// The settings that the server's sessions work by. A plain value.
struct RtspSvrConfig {
    static constexpr int kNoLimit = -1;

    int rtpStartPort = 20000;
    int rtpEndPort = 40000;
    int maxConns = kNoLimit;
    int timeZone = 13;    ///< A zone of TimeCovert.h.
    int tcpSndBufLen = 0; ///< For this and the other buffer sizes, 0 leaves the system's.
    int tcpRcvBufLen = 0;
    int udpSndBufLen = 0;
    int sndBufLen = 0;         ///< For a recording over TCP.
    int keepAliveTimeout = 60; ///< Seconds.
    bool sendKeepAlive = false;
    int ipType = 1; ///< The listener's: 1 for IPv4, 2 for IPv6.
    bool needRtcp = true;
    bool enableSvc = false;
    bool playbackBlock = false;
    int mtu = 1460;
    int onvifRecvInterval = -1; ///< Milliseconds between reads of a private back channel, if above 10.
    uint8_t transportMask = 0xFF;
    UdpSendStrategy udpSendStrategy = UdpSendStrategy::None;
    StreamSvr::StreamStrategyOption streamSendStrategy;
    CMulticastConfig multicast;
    int subscribeRtspState = 0;     ///< The `SessionKind`s that report their state.
    std::array<int, 4> mediaFlow{}; ///< The first has the `SessionKind`s whose bytes are counted.
    int reserved = 0;

    AuthType rtspAuthType = AuthType::None;
    AuthType rtspOverHttpAuthType = AuthType::None;
    AuthType onvifAuthType = AuthType::None;
    bool channelAuth = false; ///< A user needs the right to the channel too.
    AuthHookProc authHookProc = nullptr;
    AuthCreateProc authCreateProc;

    SessionEventProc eventProc;
    RtspMsgProc rtspMsgProc;
    RtspMsgPreProc rtspMsgPreProc;
    UrlMapProc urlMapProc;
    SourceTypeProc sourceTypeProc;
    StreamSvr::LiveSourceCreateProc liveSourceProc;
    StreamSvr::VodSourceCreateProc vodSourceProc;
    StreamSinkProc streamSinkProc;
    StreamSvr::TransformatCreateProc transformatFactoryProc;
};

/// The process-wide settings that all sessions read, as they are at this moment. Any thread may call these two.
std::shared_ptr<const RtspSvrConfig> sessionConfig();
/// Returns the ones before.
std::shared_ptr<const RtspSvrConfig> publishSessionConfig(const RtspSvrConfig& config);

} // namespace Zarvo::StreamApp
