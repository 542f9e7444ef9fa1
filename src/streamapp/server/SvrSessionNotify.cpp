// What a session tells the device application.
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspReqParser.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

using Info = RtspSessionEventInfo;

// Reports a session's progress to the application's callbacks and lets one of them replace an RTSP
// reply. Both notify_session_event() and notify_rtsp_msg() describe the session through
// get_rtspsession_state(), which reads its URL, kind and peer as they are at that moment. The
// callbacks come from sessionConfig() and may be empty, in which case nothing is reported. They
// run inside the notifying call, so during shutdownSession() they run with m_mutex held.
constexpr size_t kMaxUrlLength = 255;

const char* nameOf(SessionKind kind)
{
    if (kind == kTalkSession)
        return "talk";
    return kind == kLiveSession ? "live" : "vod";
}

} // namespace

std::optional<SessionKind> CSvrSessionBase::kind() const
{
    // The back channel comes first, so a recorded stream with one is reported as talk. Before a
    // URL has been parsed there is no kind.
    if (m_backChannel)
        return kTalkSession;
    if (m_urlInfo.urlType == RtspUrlType::Unknown)
        return std::nullopt;
    return isVod() ? kVodSession : kLiveSession;
}

bool CSvrSessionBase::hasPrivateNotices() const
{
    return m_packetKind == PacketKind::Private || m_packetKind == PacketKind::PrivateRtp;
}

std::string CSvrSessionBase::buildNotice(const std::string& text, const RtspInfo& dialogue)
{
    RtspInfo info = dialogue;
    info.parameter.body = {"text/parameters", "OffLine:" + text};
    std::string notice = CRtspReqParser::buildParameterRequest(info, RtspMethod::GetParameter);
    addHeaders(info.commonHeaders, notice);
    return notice;
}

std::optional<Info> CSvrSessionBase::get_rtspsession_state(RtspMethod method, int value) const
{
    if (!isRequest(method) || method == RtspMethod::Announce || method == RtspMethod::Record) {
        STREAM_LOG(Error, "unsupport method:%d \n", static_cast<int>(method));
        return std::nullopt;
    }
    Info info;
    // A negative channel leaves channel and subtype at their defaults.
    if (const int channel = m_urlInfo.getChannel(); channel >= 0) {
        info.channel = channel;
        info.subtype = m_urlInfo.subtype;
    }
    if (const auto sessionKind = kind())
        info.urlType = nameOf(*sessionKind);
    else
        STREAM_LOG(Warn, "unsupport urltype:%d \n", static_cast<int>(m_urlInfo.urlType));
    info.device = m_peerIp.empty() ? "0.0.0.0" : m_peerIp;
    info.value = value;
    info.session = id();
    info.userAgent = m_userAgent;
    // Masked before it is cut to 255 characters, because a secret cut in half might no longer be
    // recognised.
    info.url = maskSecrets(m_info.url).substr(0, kMaxUrlLength);
    info.method = method == RtspMethod::Options ? "OPTION" : methodName(method);
    return info;
}

void CSvrSessionBase::notify_session_event(SessionEvent event, RtspMethod method, int value)
{
    STREAM_LOG(Info, "notify_session_event, event = %d, arg = %p \n", static_cast<int>(event),
               static_cast<void*>(&value));
    const auto config = sessionConfig();
    if (!config->eventProc)
        STREAM_LOG(Warn, "eventProc is empty \n");
    else if (const auto info = get_rtspsession_state(method, value))
        config->eventProc(event, *info);
}

void CSvrSessionBase::notifyState(RtspMethod method)
{
    const auto sessionKind = kind();
    // The subscription is a mask of session kinds, so a session without a kind reports nothing.
    if (sessionKind && (sessionConfig()->subscribeRtspState & *sessionKind)) {
        notify_session_event(SessionEvent::StateChanged, method,
                             method == RtspMethod::Teardown ? Info::kClosedByServer : Info::kOpen);
    }
}

void CSvrSessionBase::notify_rtsp_msg(std::string_view request, std::string& reply, RtspMethod method, uint32_t cseq)
{
    const auto config = sessionConfig();
    if (!config->rtspMsgProc)
        return;
    // Matters only for a TEARDOWN: with a reply at hand the client asked for it, and with an empty
    // one the server ended the session.
    const int closed = reply.empty() ? Info::kClosedByServer : Info::kClosed;
    const auto info = get_rtspsession_state(method, method == RtspMethod::Teardown ? closed : Info::kOpen);
    if (!info) {
        STREAM_LOG(Error, "get_rtspsession_state failed. \n");
        return;
    }
    STREAM_LOG(Info, "notify_rtsp_msg, state:%d, req=%p, rsp=%p \n", info->value,
               static_cast<const void*>(request.data()), static_cast<void*>(reply.data()));
    RtspMsgOutput output;
    // Any result but zero leaves the reply as it was.
    if (config->rtspMsgProc({request, reply, *info}, output) != 0)
        return;

    // The first output that is set wins: a full reply, then a status, then a notice. A status for
    // which no reply can be built keeps the old one. An OffLine notice with user code 5 gives the
    // body "OffLine:UserCode:5", but not for a client on plain Rtp.
    if (!output.reply.empty())
        reply = std::move(output.reply);
    else if (output.status != 0)
        reply = CRtspRspParser::getStatusReply(output.status, cseq, m_info).value_or(reply);
    else if (output.notice == "OffLine" && m_packetKind != PacketKind::Rtp)
        reply = buildNotice("UserCode:" + std::to_string(output.userCode), m_info);
}

} // namespace Zarvo::StreamApp
