// What a session does with the server's replies, challenges and requests.
#include "streamapp/client/RtspClientSessionImpl.h"
#include "streamapp/client/UrlCredentials.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspReqParser.h"
#include "streamapp/rtsp/RtspRspParser.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <strings.h>

namespace Zarvo::StreamApp {

namespace {

constexpr int kMaxAuthRetries = 2;
constexpr int kMaxRedirects = 5;
constexpr int kMaxUserCode = 999;

/// What the session does with a reply.
enum class ReplyAction {
    Handle,   ///< Go on with the dialogue.
    Redirect, ///< Start again at the reply's Location.
    Refuse,   ///< Tell the owner that the request was refused, and stay as before it.
    Ignore,   ///< Nothing hangs on the request.
    Fail,     ///< End the dialogue with the rule's error.
};

/// Which replies a rule covers. Once the first PLAY has been answered the session plays, and a refusal of a later
/// request, a pause or a seek beyond the end, leaves it playing.
enum class Phase { Any, Playing };

struct ReplyRule {
    RtspMethod method; ///< Response stands for every method.
    Phase phase;
    int lowest;
    int highest;
    ReplyAction action;
    RtspClientError error = RtspClientError::Unspecified;
    const char* complaint = nullptr; ///< The log line.
};

constexpr RtspMethod kAnyMethod = RtspMethod::Response;
constexpr int kAnyStatus = 999;

using enum ReplyAction;
using RtspMethod::Describe, RtspMethod::GetParameter, RtspMethod::Options, RtspMethod::Pause, RtspMethod::Play,
    RtspMethod::SetParameter, RtspMethod::Setup;
using namespace RtspStatus;

/// The first rule that covers a reply decides. 401 never comes here: the challenge is answered first.
constexpr ReplyRule kReplyRules[] = {
    {kAnyMethod, Phase::Any, kServiceUnavailable, kServiceUnavailable, Fail, RtspClientError::Unavailable},
    // The session that the request names is gone.
    {kAnyMethod, Phase::Any, kSessionNotFound, kSessionNotFound, Fail, RtspClientError::Refused},
    {Pause, Phase::Any, kOk, kOk, Handle},
    {Pause, Phase::Any, 0, kAnyStatus, Refuse, {}, "pause response code error!"},
    {Play, Phase::Playing, kMultipleChoices, kAnyStatus, Refuse, {}, "play response code error!"},
    {SetParameter, Phase::Any, kMultipleChoices, kAnyStatus, Ignore, {}, "set_parameter response code error!"},
    {GetParameter, Phase::Any, kMultipleChoices, kAnyStatus, Ignore, {}, "get_parameter response code error!"},
    {kAnyMethod, Phase::Any, kBadRequest, kAnyStatus, Fail, RtspClientError::Refused},
    {Options, Phase::Any, kOk, kOk, Handle},
    {Options, Phase::Any, 0, kAnyStatus, Fail, RtspClientError::UnexpectedReply, "options response code error!"},
    {Describe, Phase::Any, kMovedPermanently, kMovedTemporarily, Redirect},
    {Setup, Phase::Any, kMovedPermanently, kMovedTemporarily, Redirect},
    {Describe, Phase::Any, kMultipleChoices, kAnyStatus, Fail, RtspClientError::UnexpectedReply,
     "describe response code between 300 and 400 is not supported temporarily!"},
    {Setup, Phase::Any, kMultipleChoices, kAnyStatus, Fail, RtspClientError::UnexpectedReply, "deal setup rsp failed."},
    {Play, Phase::Any, kMultipleChoices, kAnyStatus, Fail, RtspClientError::UnexpectedReply,
     "handle play response msg failed "},
    {kAnyMethod, Phase::Any, 0, kAnyStatus, Handle},
};

const ReplyRule& ruleFor(RtspMethod method, bool playing, int status)
{
    const auto covers = [&](const ReplyRule& rule) {
        return (rule.method == kAnyMethod || rule.method == method) && (rule.phase == Phase::Any || playing) &&
               status >= rule.lowest && status <= rule.highest;
    };
    return *std::ranges::find_if(kReplyRules, covers);
}

} // namespace

void CRtspClientSessionImpl::recv_rtsp_msg(std::string_view text)
{
    STREAM_LOG(Debug, "RtspClient recv message:\n%s\n", maskSecrets(text).c_str());
    const RtspPreParseInfo message = m_parser.preParse(text);
    if (text.empty() || message.result == RtspPreParseResult::Incomplete) {
        STREAM_LOG(Info, "In CRtspClientSessionImpl::recv_rtsp_msg >>> preParse return NONE. \n");
        return;
    }
    if (message.result == RtspPreParseResult::Wrong && namesOtherMethod(text)) {
        // A server's request that this client does not know costs the dialogue nothing.
        STREAM_LOG(Warn, "ignore a request of an unknown method: %s\n", maskSecrets(firstLine(text)).c_str());
        return;
    }
    if (message.result == RtspPreParseResult::Wrong) {
        STREAM_LOG(Error, "CRtspClientSession::recv_rtsp_msg >>> preParse return WRONG.\n");
        return fail(RtspClientError::BadMessage);
    }
    STREAM_LOG(Info, "recv: seq:%u, method:%d, code:%d \n", message.cseq, static_cast<int>(message.method),
               message.status);

    if (message.result == RtspPreParseResult::Request) {
        handleServerRequest(message, text);
    } else if (message.status == RtspStatus::kUnauthorized) {
        answerChallenge(message.cseq, text);
    } else if (!m_stateMachine.onReply(message.cseq, message.status, text)) {
        STREAM_LOG(Error, "CRtspClientSession::recv_rtsp_msg >>> response is not valid\n ");
        fail(RtspClientError::BadMessage);
    }
}

void CRtspClientSessionImpl::answerChallenge(uint32_t cseq, std::string_view reply)
{
    const auto method = m_stateMachine.sentMethod(cseq);
    if (!method) {
        STREAM_LOG(Error, "rtspclient paraserResponse failed!\n");
        return fail(RtspClientError::BadMessage);
    }
    if (m_progress.authRetries > 0)
        notify_owner(MSG_RTSP_AUTHFAIL);

    RtspHeaderList headers;
    collectHeaders(reply, headers);
    if (const RtspHeaderItem* challenge = findHeader(headers, "WWW-Authenticate"))
        m_auth.setChallenge(challenge->value);
    if (!get_auth(cseq, *method)) {
        STREAM_LOG(Error, "rtspclient Authorization failed!\n");
        fail(RtspClientError::Unauthorized);
    }
}

/// Tries the challenged request again. False when that is of no use.
bool CRtspClientSessionImpl::get_auth(uint32_t cseq, RtspMethod method)
{
    if (m_progress.authRetries >= kMaxAuthRetries) {
        STREAM_LOG(Warn, "Authenticate failed! aready tried %d times, this:%p\n", m_progress.authRetries,
                   static_cast<void*>(this));
        return false;
    }
    if (method == RtspMethod::Teardown) {
        STREAM_LOG(Info, "now is teardown, no need to get auth..\n");
        return false;
    }
    ++m_progress.authRetries;
    m_progress.challengedMethod = method;

    m_auth.setMethod(method);
    m_auth.setUri(m_info.url);
    if (!m_auth.makeAuthorization()) {
        STREAM_LOG(Warn, "RtspClient get Authorization failed!\n");
        m_auth.setChallenge("");
        // Starting over may bring a challenge that can be answered, but only while nothing has been agreed.
        if (!m_progress.described)
            queueRequest(RtspMethod::Options);
        return !m_progress.described;
    }

    const uint32_t newCSeq = m_info.nextCSeq++;
    const auto setup = std::ranges::find(m_info.setupRequests, cseq, &RtspSetupRequest::cseq);
    if (setup != m_info.setupRequests.end())
        setup->cseq = newCSeq;
    return m_stateMachine.repeatRequest(cseq, newCSeq);
}

/// The devices expect a refusal of OPTIONS, and no answer to anything else.
void CRtspClientSessionImpl::handleServerRequest(const RtspPreParseInfo& message, std::string_view text)
{
    RtspInfo request;
    if (message.method == RtspMethod::Options) {
        if (const auto answer = CRtspRspParser::getStatusReply(RtspStatus::kMethodNotAllowed, message.cseq, request))
            m_channel->sendCommand(asBytes(*answer));
    } else if (message.method == RtspMethod::GetParameter) {
        CRtspRspParser::parseRequest(message.cseq, text, message.method, request);
        if (request.parameter.body.contentType == "text/parameters")
            handleNotice(request.parameter.body.text);
    }
}

void CRtspClientSessionImpl::handleNotice(std::string_view body)
{
    constexpr std::string_view kName = "OffLine:";
    constexpr std::string_view kUserCode = "UserCode:";
    if (!startsWithNoCase(body, kName))
        return;
    const std::string_view value = upTo(body.substr(kName.size()), std::string_view(";\r\n\0", 4));

    if (equalsNoCase(value, "File Over")) {
        m_awaitingFrames = false;
        notify_owner(MSG_RTSP_FINISH);
    } else if (equalsNoCase(value, "Internal Error")) {
        fail(RtspClientError::ServerEnded);
    } else if (startsWithNoCase(value, kUserCode)) {
        const int code = readNumber<int>(value.substr(kUserCode.size()), -1);
        if (code < 0 || code > kMaxUserCode) {
            STREAM_LOG(Error, "CRtspClientSession::MSG_RTSP_USRMSG >>> usrcode: %d is not valid \n", code);
            return;
        }
        STREAM_LOG(Info, "CRtspClientSession::MSG_RTSP_USRMSG >>> usrcode: %d \n", code);
        notify_owner(MSG_RTSP_USRMSG, code);
    }
}

void CRtspClientSessionImpl::handleReply(uint32_t cseq, int status, RtspMethod method, std::string_view reply)
{
    STREAM_LOG(Debug, " seq %u res_code %d method(RtspMethod) %d \n", cseq, status, static_cast<int>(method));
    if (m_observer)
        m_observer(reply);
    const ReplyRule& rule = ruleFor(method, m_progress.mediaStarted, std::min(std::max(status, 0), kAnyStatus));
    if (rule.action != Handle && rule.action != Redirect) {
        if (rule.complaint)
            STREAM_LOG(Error, "%s %d\n", rule.complaint, status);
        else if (const auto reason = reasonPhrase(status))
            STREAM_LOG(Error, "Rtsp response code error : %s!\n", reason->data());
    }
    const bool isQuiet = m_quietPauses.erase(cseq) > 0;
    if (rule.action == Refuse)
        return isQuiet ? void() : notify_owner(MSG_RTSP_REFUSED, static_cast<int>(method));
    if (rule.action == Ignore)
        return;
    if (rule.action == Fail)
        return fail(rule.error);

    if (!CRtspReqParser::parseReply(method, cseq, reply, m_info)) {
        STREAM_LOG(Error, "Rtsp response parse error!\n");
        return fail(RtspClientError::BadMessage);
    }
    noteActivity();
    // The credentials were good, so a later challenge, as for a fresh nonce, is a first one again.
    if (method == m_progress.challengedMethod)
        m_progress.authRetries = 0;

    if (rule.action == Redirect)
        redirect();
    else if (method == RtspMethod::Options && !m_progress.described)
        queueRequest(RtspMethod::Describe);
    else if (method == RtspMethod::Describe)
        deal_describe_rsp();
    else if (method == RtspMethod::Setup)
        deal_setup_rsp(cseq);
    else if (method == RtspMethod::Play)
        deal_play_rsp();
    else if (method == RtspMethod::Pause)
        pausePlay(!isQuiet);
    else if (method == RtspMethod::Teardown)
        deal_teardown_rsp();
}

void CRtspClientSessionImpl::dropRequest(uint32_t /*cseq*/, RtspMethod method)
{
    // Only a PAUSE behind a refused PLAY can be dropped, and the session is at rest already.
    if (method == RtspMethod::Pause)
        notify_owner(MSG_RTSP_PAUSE);
}

/// The reply has left its Location in the dialogue's URL.
void CRtspClientSessionImpl::redirect()
{
    if (m_stateMachine.requestState() == RtspState::Finished) {
        STREAM_LOG(Error, "redirect failed! \n");
        return;
    }
    STREAM_LOG(Info, "deal describe rsp redirect.\n");
    const std::string location = m_info.url;
    // A login belongs to the server it was given for: a reply cannot send it on to another host, though its Location
    // may carry one of its own.
    const auto target = parseEndpoint(splitCredentials(location).url);
    if (!target || strcasecmp(target->host.c_str(), m_host.c_str()) != 0)
        m_auth.setCredentials({}, {});
    if (++m_redirects > kMaxRedirects || !beginDialogue(location, 0)) {
        STREAM_LOG(Error, "redirect fail! url:%s\n", maskSecrets(location).c_str());
        fail(RtspClientError::RedirectFailed);
    }
}

void CRtspClientSessionImpl::deal_describe_rsp()
{
    if (m_info.describeReply.body.text.empty()) {
        STREAM_LOG(Error, "sdp len is 0. \n");
        return fail(RtspClientError::UnexpectedReply);
    }
    m_sdp.attach(m_info.describeReply.body.text);
    if (!create_media() || !choosePacketType())
        return;
    if (!on_describe_rsp()) {
        STREAM_LOG(Error, "on_describe_rsp failed \n");
        return fail(RtspClientError::BadMessage);
    }
    m_progress.described = true;
    notify_owner(MSG_RTSP_READY);
}

void CRtspClientSessionImpl::deal_play_rsp()
{
    const auto& setups = m_info.setupRequests;
    for (const RtspRtpInfo& track : m_info.playReply.rtpInfo) {
        if (track.mediaIndex != kNoMediaIndex &&
            std::ranges::find(setups, track.mediaIndex, &RtspSetupRequest::mediaIndex) == setups.end()) {
            STREAM_LOG(Error, "can not find this trackid in setup requset!\n");
            return fail(RtspClientError::UnexpectedReply);
        }
    }
    // Resuming and seeking find the media running.
    const bool first = !std::exchange(m_progress.mediaStarted, true);
    if (first && !startMedia())
        return;
    startKeepAlive();
    // The first frame may take a whole tick to come, the time that a camera needs for a key picture.
    m_awaitingFrames = true;
    m_framesSeen->store(true, std::memory_order_relaxed);
    notify_owner(MSG_RTSP_PLAY);
    if (first)
        playDeferred();
}

void CRtspClientSessionImpl::pausePlay(bool tellOwner)
{
    m_awaitingFrames = false;
    if (tellOwner)
        notify_owner(MSG_RTSP_PAUSE);
}

void CRtspClientSessionImpl::deal_teardown_rsp()
{
    const std::string& url = m_info.teardown.url.empty() ? m_info.url : m_info.teardown.url;
    for (int index = 0; index < m_sdp.getMediaCount(); ++index) {
        if (const auto control = m_sdp.getMediaControl(index); control && contains(url, *control)) {
            eraseMediaTransports(m_info.setupRequests, index);
            m_info.nextSetupIndex = m_info.setupRequests.size();
            if (!m_info.setupRequests.empty())
                return;
            break;
        }
    }
    if (m_stateMachine.reset() == RtspState::Finished)
        STREAM_LOG(Info, "deal_teardown_rsp RtspState::S_FINISH!\n");
}

} // namespace Zarvo::StreamApp
