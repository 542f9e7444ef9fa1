#pragma once

#include "streamapp/client/StreamClientEncryptInfo.h"
#include "streamapp/server/RtspSvrConfig.h"

#include <any>
#include <array>

namespace Zarvo::StreamApp {

/// The settings that an application can reach, each with the exact type of its value. See RtspSvrConfig for their
/// meaning. Those marked "now" reach a running server at once; the others with the next of those, or the next start.
/// Those marked "set" cannot be read.
enum RtspSvrConfigType : int {
    RtspSvrConfigRtspAuthType = 1,          ///< AuthType; now
    RtspSvrConfigRtspOverHttpAuthType = 2,  ///< AuthType; now
    RtspSvrConfigLiveStreamSourceProc = 7,  ///< LiveSourceCreateProc; set
    RtspSvrConfigVodStreamSourceProc = 8,   ///< VodSourceCreateProc; set
    RtspSvrConfigOnvifPlaybackSdpProc = 11, ///< OnvifPlaybackSdpProc
    RtspSvrConfigMaxConns = 12,             ///< int; now
    RtspSvrConfigStartChannel = 13,         ///< int
    RtspSvrConfigKRVBEncrypt = 14,          ///< StreamClientEncryptInfo; told to its observers
    RtspSvrConfigNeedRtcp = 15,             ///< bool
    RtspSvrConfigTcpSndBufLen = 16,         ///< int
    RtspSvrConfigTcpRcvBufLen = 17,         ///< int
    RtspSvrConfigRtspMsgProc = 18,          ///< RtspMsgProc; set
    RtspSvrConfigExtUrlMapProc = 19,        ///< UrlMapProc, asked before the server's own
    RtspSvrConfigOnvifAuthType = 20,        ///< AuthType; now
    RtspSvrConfigUdpSendStrategy = 21,      ///< UdpSendStrategy; now, set
    RtspSvrConfigPlaybackBlock = 22,        ///< bool
    RtspSvrConfigHandleLostFrame = 23,      ///< bool
    RtspSvrConfigOnvifRecvInterval = 24,    ///< int; now
    RtspSvrConfigSubcribeRtspState = 25,    ///< int; now
    RtspSvrConfigChannelAuth = 26,          ///< bool; now
    RtspSvrConfigAuthHookProc = 27,         ///< AuthHookProc; now
    RtspSvrConfigStreamSendStrategy = 29,   ///< StreamStrategyOption; set
    RtspSvrConfigSndBufLen = 30,            ///< SceneBufferLength; now, set
    RtspSvrConfigAuthCreateProc = 31,       ///< AuthCreateProc
    RtspSvrConfigReservedFlag = 32,         ///< bool
    RtspSvrConfigSourceTypeProc = 33,       ///< SourceTypeProc; now, set
    RtspSvrConfigStreamSinkProc = 34,       ///< StreamSinkProc; set
    RtspSvrConfigRtspMsgPreProc = 35,       ///< RtspMsgPreProc
    RtspSvrConfigTransportMask = 36,        ///< uint8_t
    RtspSvrConfigSendKeepAliveEnable = 37,  ///< bool
    RtspSvrConfigMediaFlow = 38,            ///< std::array<int, 4>
    RtspSvrConfigUdpSndBufLen = 39,         ///< int
    RtspSvrConfigReservedValue = 40,        ///< int
};

struct SceneBufferLength {
    int scene = 0; ///< Only 0 exists: a recording over TCP.
    int length = 0;
};

/// All that the service loader keeps: the sessions' settings, and those that others read from the loader. A plain
/// value.
struct ServerSettings : RtspSvrConfig {
    enum class Change { Refused, Stored, StoredForNow };

    ServerSettings();

    /// A refusal is logged, and stores nothing.
    Change set(RtspSvrConfigType type, const std::any& value);
    /// Empty for a setting that cannot be read.
    std::any get(RtspSvrConfigType type) const;

    int startChannel = 0; ///< The device's channel for a URL's channel 1.
    OnvifPlaybackSdpProc onvifPlaybackSdpProc = nullptr;
    UrlMapProc extUrlMapProc;
    StreamClientEncryptInfo encryption;
    bool handleLostFrame = false;
    bool reservedFlag = false;
};

} // namespace Zarvo::StreamApp
