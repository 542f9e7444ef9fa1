// The procedures with which a device application takes part in the server's work, and their records.
//
// They run on reactor threads, or on the thread that hands a connection over; one at a time for a session, and side by
// side for different ones. They may call `IStreamApp`. Views last for the call.
#pragma once

#include "streamapp/auth/AuthModule.h"
#include "streamapp/server/StreamSink.h"

#include <json/forwards.h>

namespace Zarvo::StreamApp {

/// Names a session to `IStreamApp::closeSession`, and in its events.
using SessionId = uintptr_t;

enum class SessionEvent {
    LiveDescribed = 1,
    LiveClosed = 2,
    StateChanged = 3, ///< Only for the kinds of session in `RtspSvrConfig::subscribeRtspState`.
};

struct RtspSessionEventInfo {
    /// What `value` may be.
    static constexpr int kClosed = 0;
    static constexpr int kClosedByServer = 1;
    static constexpr int kOpen = 2;

    std::string device; ///< The client's address.
    int channel = 0;    ///< From 1; 0 unless the URL is a live one.
    int subtype = -1;
    int value = kClosed;
    SessionId session = 0;
    std::string userAgent;
    std::string urlType; ///< "talk", "live", "vod", or empty.
    std::string url;     ///< Without credentials.
    std::string method;  ///< OPTIONS is written "OPTION".
};

using SessionEventProc = Infra::TFunction2<void, SessionEvent, const RtspSessionEventInfo&>;

/// From a request's URL to one that RtspUrlParser.h knows, if there is one.
using UrlMapProc = Infra::TFunction1<std::optional<std::string>, std::string_view>;
/// Takes the place of the URL map: writes the URL to use, and says what feeds it. `None` lets the URL decide.
using SourceTypeProc = Infra::TFunction2<StreamSvr::DataSourceType, std::string_view /*url*/, std::string& /*realUrl*/>;
/// From the content of a URL; null refuses the back channel.
using StreamSinkProc = Infra::TFunction1<std::shared_ptr<IStreamSink>, const std::string&>;

/// From the token of an ONVIF replay to an array of searches for `Stream::IStreamSource`, with channels from 1. Answers
/// 0 for a token that it knows.
using OnvifPlaybackSdpProc = int (*)(const char* token, Json::Value& search);

struct RtspMsgInput {
    std::string_view request;
    std::string_view reply; ///< Empty when the server closes the session.
    const RtspSessionEventInfo& session;
};

/// The first of these that is set takes the place of the reply.
struct RtspMsgOutput {
    std::string reply;
    int status = 0;
    std::string notice; ///< "OffLine" tells `userCode` to a client of the private profiles.
    int userCode = 0;
};

/// Sees each reply before it is sent. Its output counts when it answers 0.
using RtspMsgProc = Infra::TFunction2<int, const RtspMsgInput&, RtspMsgOutput&>;

struct RtspMsgPreOutput {
    int status = 0;      ///< 200, or 455 when the state does not allow the request. Any but 200 ends the session.
    std::string request; ///< If set, it is handled in place of the one received.
};

/// Sees each request before it is handled.
using RtspMsgPreProc = Infra::TFunction2<void, std::string_view /*request*/, RtspMsgPreOutput&>;

/// May make a session's authentication module, or change the type of the one that the server then makes.
using AuthCreateProc = Infra::TFunction2<AuthModulePtr, std::string_view /*request*/, AuthType&>;
/// True has the server check the login as usual. False lets the session in unchecked.
using AuthHookProc = bool (*)(std::string_view request, std::string_view peerAddress);

} // namespace Zarvo::StreamApp
