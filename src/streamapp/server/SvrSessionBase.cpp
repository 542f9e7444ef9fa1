// The road of a request, from its text to its reply.
#include "streamapp/server/SvrSessionBase.h"

#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/rtsp/RtspHeaderItem.h"
#include "streamapp/rtsp/RtspHeaderReaders.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamApp {

namespace {

/// The tags of the request's `Require` headers that the server does not serve, joined as `Unsupported` gives them.
std::string unsupportedOptions(std::string_view request)
{
    RtspHeaderList headers;
    collectHeaders(request, headers);
    std::string unsupported;
    for (const RtspHeaderItem& header : headers) {
        if (!equalsNoCase(header.name, "Require"))
            continue;
        for (std::string_view rest = header.value; !rest.empty();) {
            std::string_view tag = skipBlanks(upTo(rest, ","));
            rest.remove_prefix(std::min(rest.size(), upTo(rest, ",").size() + 1));
            tag = tag.substr(0, tag.find_last_not_of(" \t") + 1);
            if (!tag.empty() && !equalsNoCase(tag, kBackChannelTag) && !equalsNoCase(tag, kReplayTag))
                unsupported += (unsupported.empty() ? "" : ", ") + std::string(tag);
        }
    }
    return unsupported;
}

} // namespace

bool hasHeader(const RtspHeaderList& headers, std::string_view name, std::string_view value)
{
    return std::ranges::any_of(
        headers, [&](const RtspHeaderItem& item) { return contains(item.name, name) && contains(item.value, value); });
}

CSvrSessionBase::CSvrSessionBase(IRtspSessionManager& manager)
    : m_manager(manager),
      m_stateMachine(new CServerStateMachine(*this)),
      m_aliveTimer(CSessionAliveTimer::create(0)),
      m_login([this](std::string_view request, AccountType type) { return initAuthModule(request, type); })
{
    const int sessions = ++m_session_count;
    STREAM_LOG(Info, "CSvrSessionBase, m_session_count=%d \n", sessions);
}

CSvrSessionBase::~CSvrSessionBase()
{
    m_stateMachine->stop();
    stopMedia();
    m_mediaSession.reset();
    m_stateMachine->Close();
    m_aliveTimer->Close();
    const int sessions = --m_session_count;
    STREAM_LOG(Info, "~CSvrSessionBase, m_session_count=%d \n", sessions);
}

AuthModulePtr CSvrSessionBase::makeAuthModule(std::string_view request, AuthType type, AccountType accountType)
{
    const auto config = sessionConfig();
    AuthModulePtr module = config->authCreateProc ? config->authCreateProc(request, type) : nullptr;
    return module ? std::move(module) : createAuthModule(type, accountType);
}

int CSvrSessionBase::receiveRequest(std::string_view text)
{
    STREAM_LOG(Info, "recv req:%s\n", maskSecrets(text).c_str());
    if (!isActive())
        return 0;
    const RtspPreParseInfo head = CRtspParser().preParse(text);
    const bool framed = head.result == RtspPreParseResult::Request ||
                        (head.result == RtspPreParseResult::Wrong && getContentLength(text) >= 0);
    if (framed && namesOtherMethod(text) && getCSeq(text)) {
        // A method that this server does not know. It queues as one that changes nothing, to be answered in turn.
        refreshKeepAlive();
        return m_stateMachine->pushRequest(RtspMethod::Options, *getCSeq(text), text);
    }
    if (head.result != RtspPreParseResult::Request && head.result != RtspPreParseResult::Response) {
        STREAM_LOG(Error, "rtsp parser preParser failed!ret: %d\n", static_cast<int>(head.result));
        // The client would wait in vain, so it is told, under its number where it gave one, and the session ends.
        // A head comes without its body only when the body is more than a request may carry.
        if (!startsWithNoCase(text, "RTSP/")) {
            const auto cseq = getCSeq(text);
            const int status = head.result == RtspPreParseResult::Incomplete ? RtspStatus::kRequestEntityTooLarge
                                                                             : RtspStatus::kBadRequest;
            sendMessage(cseq ? CRtspRspParser::getStatusReply(status, *cseq, {}).value_or("")
                             : "RTSP/1.0 400 Bad Request\r\n\r\n");
            exitSession(true);
        }
        return -1;
    }
    if (refuseOverLimit(head, text))
        return -1;
    refreshKeepAlive();
    if (head.result == RtspPreParseResult::Response) {
        STREAM_LOG(Info, " rtsp server do not support response cmd!\n");
        return 0;
    }
    const int result = m_stateMachine->pushRequest(head.method, head.cseq, text);
    if (result < 0)
        exitSession(true);
    return result;
}

bool CSvrSessionBase::refuseOverLimit(const RtspPreParseInfo& head, std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    // One client too many must not cost those before it their requests.
    const int limit = sessionConfig()->maxConns;
    m_withinLimit = m_withinLimit || limit < 0 || count() <= limit;
    if (m_withinLimit)
        return false;

    STREAM_LOG(Error, "invalid connet: %d overload the device maxConns :%d\n", count(), limit);
    RtspInfo info;
    CRtspRspParser::parseRequest(head.cseq, text, head.method, info);
    sendMessage(CRtspRspParser::getStatusReply(RtspStatus::kServiceUnavailable, head.cseq, info).value_or(""));
    return true;
}

int CSvrSessionBase::handleRequest(uint32_t cseq, int status, RtspMethod method, std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    if (!isActive())
        return 0;
    m_request = {.cseq = cseq, .status = status, .method = method, .text = std::string(text)};
    if (const auto config = sessionConfig(); config->rtspMsgPreProc) {
        RtspMsgPreOutput output{.status = status, .request = {}};
        config->rtspMsgPreProc(text, output);
        status = output.status;
        if (!output.request.empty())
            m_request.text = std::move(output.request);
    }
    if (const auto userAgent = getHeaderValue(m_request.text, "User-Agent:"))
        m_userAgent = *userAgent;
    // RFC 2326 7.1.1: 501 for a method that is not implemented, 505 for another version; neither ends the session.
    if (const auto line = readRequestLine(text); status == RtspStatus::kOk) {
        if (!line || !equalsNoCase(line->method, methodName(method)))
            return answer(RtspStatus::kNotImplemented, false);
        if (line->version != "RTSP/1.0")
            return answer(RtspStatus::kRtspVersionNotSupported, false);
    }

    // What earlier SETUPs settled is in m_transports.
    m_info.setupRequests.clear();
    m_info.setupReplies.clear();
    if (status == RtspStatus::kOk)
        status = CRtspRspParser::parseRequest(cseq, m_request.text, method, m_info);
    if (status == RtspStatus::kOk)
        return dispatch();
    STREAM_LOG(Error, "invalid request:%d in rtsp state:%d\n", static_cast<int>(method),
               static_cast<int>(m_stateMachine->state()));
    // A request for another session says nothing about this one, nor one out of turn or of a method that the
    // server does not serve: the client may go on.
    if (status == RtspStatus::kSessionNotFound || status == RtspStatus::kMethodNotValidInThisState ||
        status == RtspStatus::kOptionNotSupported)
        return answer(status, false);
    return fail(status);
}

int CSvrSessionBase::dispatch()
{
    const RtspMethod method = m_request.method;
    const auto mapped = method == RtspMethod::Describe ? mapUrl() : std::nullopt;
    const auto verdict = m_login.authenticate({method, m_request.text, m_peerIp, mapped ? mapped->url : m_info.url});
    if (verdict == SessionLogin::Verdict::NoModule)
        return fail(RtspStatus::kInternalServerError);
    if (verdict == SessionLogin::Verdict::Challenged)
        return answer(RtspStatus::kUnauthorized);

    // RFC 2326 12.32: a feature that the client requires and the server lacks; the session goes on without it.
    m_unsupportedOptions = unsupportedOptions(m_request.text);
    if (!m_unsupportedOptions.empty())
        return answer(RtspStatus::kOptionNotSupported, false);

    // The state moves on with a request that is challenged too, so it does not prove that there is a stream.
    if (!m_mediaSession && (method == RtspMethod::Setup || method == RtspMethod::Play || method == RtspMethod::Pause))
        return answer(RtspStatus::kMethodNotValidInThisState, false);

    switch (method) {
    case RtspMethod::Options:
    case RtspMethod::GetParameter:
        return answer(RtspStatus::kOk);
    case RtspMethod::Describe:
        return handleDescribe(mapped);
    case RtspMethod::Setup:
        return handleSetup();
    case RtspMethod::Play:
        return handlePlay();
    case RtspMethod::Pause:
        return handlePause();
    case RtspMethod::Teardown:
        return handleTeardown();
    case RtspMethod::SetParameter:
        return handleSetParameter();
    default:
        STREAM_LOG(Error, "unknow request!\n");
        return answer(RtspStatus::kNotImplemented, false);
    }
}

int CSvrSessionBase::handleSetParameter()
{
    const RtspBody& body = m_info.parameter.body;
    if (m_playing && body.contentType == "text/parameters" && body.text == "Request:Force IFrame")
        m_mediaSession->startStreaming();
    return answer(RtspStatus::kOk);
}

int CSvrSessionBase::handleTeardown()
{
    if (const auto trackId = findTrackInUrl(m_sdp, m_info.teardown.url); trackId && StreamSvr::isMediaIndex(*trackId)) {
        m_transports[*trackId].isSetUp = false;
        if (std::ranges::any_of(m_transports, &MediaTransportEntry::isSetUp)) {
            STREAM_LOG(Info, "stopMedia a media! , mediaIndex:%d\n", *trackId);
            m_mediaSession->stopMedia(*trackId);
            return answer(RtspStatus::kOk);
        }
    }
    // First, so that a client that hangs up at the reply does not count as a failure.
    exitSession(false);
    sendResponse(m_request.cseq, m_request.method, RtspStatus::kOk);
    return -1;
}

int CSvrSessionBase::answer(int status, bool closeOnError)
{
    m_stateMachine->finishRequest(m_request.cseq, m_request.method, status, closeOnError);
    return 0;
}

int CSvrSessionBase::fail(int status)
{
    answer(status);
    exitSession(true);
    return -1;
}

void CSvrSessionBase::sendResponse(uint32_t cseq, RtspMethod method, int status)
{
    const bool ok = status == RtspStatus::kOk;
    if (!ok)
        STREAM_LOG(Warn, "request is invalid, status code=%d\n", status);
    auto reply = ok ? CRtspRspParser::getReply(status, method, cseq, m_info)
                    : CRtspRspParser::getStatusReply(status, cseq, m_info);
    if (reply && status == RtspStatus::kUnauthorized)
        addHeaders(m_login.challenge(), *reply);
    if (reply && status == RtspStatus::kOptionNotSupported && !m_unsupportedOptions.empty())
        addHeaders({{"Unsupported", std::exchange(m_unsupportedOptions, {})}}, *reply);
    if (reply)
        notify_rtsp_msg(m_request.text, *reply, method, cseq);
    else
        STREAM_LOG(Error, "notify rtsp msg to upper failed, req or rsp is null. \n");

    if (!reply || sendMessage(*reply) < 0) {
        STREAM_LOG(Error, "send response to client fail!rsp=%p, response=%p\n", static_cast<void*>(&m_info),
                   static_cast<void*>(reply ? reply->data() : nullptr));
        return;
    }
    // Only now, so that no media comes ahead of the reply. A held start goes on once it is sent.
    if (ok && method == RtspMethod::Play && !m_heldPlay)
        m_mediaSession->startStreaming();
    STREAM_LOG(Info, "send response[%p]:%s\n", static_cast<void*>(reply->data()), maskSecrets(*reply).c_str());
}

} // namespace Zarvo::StreamApp
