// The half of CRtspRspParser that builds responses.
#include "streamapp/rtsp/RtspRspParser.h"

#include "infra/Text.h"
#include "streamapp/rtsp/RtspHeaderWriters.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

namespace {

using Infra::formatString;

/// What sets one method's response apart.
struct ReplyParts {
    // Negative leaves the timeout out of the Session line, while 0 is written as ";timeout=0".
    // Only SETUP sets it.
    int sessionTimeout = RtspSetupReply::kNoTimeout;
    std::string lines{};
    RtspBody body{};
    RtspHeaderList headers{};
};

std::optional<std::string> writeReply(int status, uint32_t cseq, const ReplyParts& parts, const RtspInfo& info)
{
    // A status without a reason phrase yields no response at all, so a new status code must be
    // known to reasonPhrase first.
    const auto reason = reasonPhrase(status);
    if (!reason) {
        STREAM_LOG_STATIC(Warn, "status_code is no supported!\n");
        return std::nullopt;
    }
    // The temporary string gives %s a terminated text and lives until formatString has returned.
    std::string reply = formatString("RTSP/1.0 %d %s\r\nCSeq: %u\r\n", status, std::string(*reason).c_str(), cseq);
    if (!info.userAgent.empty())
        reply += "Server:  " + info.userAgent + "\r\n";
    if (!info.session.empty()) {
        // Session "42" with a timeout of 60 is written as "42;timeout=60".
        const std::string timeout = parts.sessionTimeout < 0 ? "" : formatString(";timeout=%d", parts.sessionTimeout);
        reply += optionalLine("Session", info.session + timeout);
    }
    reply += parts.lines + bodyLines(parts.body);
    // Runs last because it works on the finished text, body included.
    addHeaders(parts.headers, reply);
    return reply;
}

std::string optionsLines(const RtspClock& serverClock)
{
    std::string methods;
    // The first name gets no separator, which gives "OPTIONS, DESCRIBE, ANNOUNCE" and so on, in
    // the order of kRtspRequestMethods.
    for (const RtspMethod method : kRtspRequestMethods)
        methods.append(methods.empty() ? "" : ", ").append(methodName(method));
    return "Server: Rtsp Server/3.0\r\n" + (serverClock.hasDate() ? clockRangeLine(serverClock, std::nullopt) : "") +
           optionalLine("Public", methods);
}

std::string describeLines(const std::string& url)
{
    // The closing slash makes the URL a directory, so that a relative track name is resolved below
    // it instead of replacing its last part.
    return "x-Accept-Dynamic-Rate: 1\r\nContent-Base: " + url + "/\r\nCache-Control: must-revalidate\r\n";
}

std::optional<std::string> transportParameters(const RtspTransport& transport)
{
    const std::string clientPair = formatString("%d-%d", transport.clientLow, transport.clientHigh);
    const std::string serverPair = formatString("%d-%d", transport.serverLow, transport.serverHigh);
    // There is no default label; a kind outside the enum falls through to the warning and yields
    // nothing.
    switch (transport.kind) {
    case RtspTransportKind::Interleaved:
    case RtspTransportKind::InterleavedAlias:
        // The channels are the server's pair, which parseReply on the other side adopts when it
        // differs from the one requested.
        return ";interleaved=" + serverPair;
    case RtspTransportKind::Udp:
        return ";client_port=" + clientPair + ";server_port=" + serverPair;
    case RtspTransportKind::Zvtp:
        return ";source=" + transport.source + ";server_port=" + serverPair;
    case RtspTransportKind::Multicast:
        // A high port below 1 means a single port: 5000 and 0 give ";port=5000", while 5000 and
        // 5001 give ";port=5000-5001".
        return ";destination=" + transport.destination +
               ";port=" + (transport.clientHigh < 1 ? std::to_string(transport.clientLow) : clientPair) +
               ";ttl=" + std::to_string(transport.ttl);
    }
    STREAM_LOG_STATIC(Warn, "Get setup reply fail, Unsupported transport \n");
    return std::nullopt;
}

std::optional<ReplyParts> setupParts(uint32_t cseq, const std::vector<RtspSetupReply>& replies)
{
    // The newest entry, in case the peer uses a CSeq twice.
    const auto reply = std::find_if(replies.rbegin(), replies.rend(), [&](const auto& r) { return r.cseq == cseq; });
    // The entry is the one that readSetup stored while reading the request, so a SETUP has to pass
    // parseRequest with this CSeq before it can be answered.
    if (reply == replies.rend()) {
        STREAM_LOG_STATIC(Warn, "get setup reply fail, setup request parser fail!\n");
        return std::nullopt;
    }
    const auto parameters = transportParameters(reply->transport);
    if (!parameters)
        return std::nullopt;
    // The ssrc is padded to eight hex digits: 255 becomes 000000FF.
    return ReplyParts{.sessionTimeout = reply->sessionTimeout,
                      .lines = transportLineStart(reply->transport) + *parameters +
                               formatString(";ssrc=%08X\r\nx-Dynamic-Rate: 1\r\n", reply->transport.ssrc)};
}

std::string rangeLine(const RtspRange& range)
{
    // Start and end are tested apart: a start of 10 with kNoNpt as its end gives an open range
    // from 10, but without a start there is no Range line at all.
    if (range.kind == RtspRangeKind::Npt && range.nptStart != RtspRange::kNoNpt) {
        const bool open = range.nptEnd == RtspRange::kNoNpt;
        return nptRangeLine(range.nptStart, open ? std::nullopt : std::optional(range.nptEnd));
    }
    if (range.kind == RtspRangeKind::Clock && range.clockStart.year != 0)
        return clockRangeLine(range.clockStart,
                              range.clockEnd.year != 0 ? std::optional(range.clockEnd) : std::nullopt);
    return range.kind == RtspRangeKind::Byte ? byteRangeLine(range) : "";
}

std::string rtpInfoLine(const RtspInfo& info)
{
    std::string entries;
    for (const RtspRtpInfo& entry : info.playReply.rtpInfo) {
        // A negative index stands for the presentation as a whole and takes its URL; index 2 is
        // written as "url=trackID=2".
        const std::string url = entry.mediaIndex < 0 ? info.url : formatString("trackID=%d", entry.mediaIndex);
        entries += formatString("%surl=%s;seq=%u;rtptime=%u", entries.empty() ? "" : ",", url.c_str(),
                                unsigned{entry.seq}, entry.rtptime);
    }
    return optionalLine("RTP-Info", entries);
}

std::optional<ReplyParts> replyParts(RtspMethod method, uint32_t cseq, const RtspInfo& info)
{
    switch (method) {
    case RtspMethod::Options:
        return ReplyParts{.lines = optionsLines(info.optionsReply.serverClock), .headers = info.optionsReply.headers};
    case RtspMethod::Describe:
        return ReplyParts{
            .lines = describeLines(info.url), .body = info.describeReply.body, .headers = info.describeReply.headers};
    case RtspMethod::Setup:
        return setupParts(cseq, info.setupReplies);
    case RtspMethod::Play:
        return ReplyParts{.lines = rangeLine(info.playReply.range) + rtpInfoLine(info),
                          .headers = info.playReply.headers};
    case RtspMethod::Pause:
    case RtspMethod::Teardown:
        // The status line, CSeq and Session that writeReply adds are the whole answer.
        return ReplyParts{};
    case RtspMethod::SetParameter:
    case RtspMethod::GetParameter:
        return ReplyParts{.body = info.parameterReply.body, .headers = info.parameterReply.headers};
    case RtspMethod::Announce:
        // Gives up without the warning below, unlike RECORD.
        return std::nullopt;
    case RtspMethod::Record:
    case RtspMethod::Response:
        break;
    }
    STREAM_LOG_STATIC(Warn, "get reply fail! method is unsupported!\n");
    return std::nullopt;
}

} // namespace

std::optional<std::string> CRtspRspParser::getReply(int status, RtspMethod method, uint32_t cseq, const RtspInfo& info)
{
    // The parts are collected before the status is looked at, so a method without parts gets no
    // response here whatever the status. For those, getStatusReply builds one that doesn't depend
    // on the method.
    const auto parts = replyParts(method, cseq, info);
    return parts ? writeReply(status, cseq, *parts, info) : std::nullopt;
}

std::optional<std::string> CRtspRspParser::getStatusReply(int status, uint32_t cseq, const RtspInfo& info)
{
    auto reply = buildStatusResponse(info, cseq, status);
    // Common headers are added here and not in buildStatusResponse or getReply, so the choice of
    // function decides whether they are sent.
    if (reply)
        addHeaders(info.commonHeaders, *reply);
    return reply;
}

std::optional<std::string> CRtspRspParser::buildStatusResponse(const RtspInfo& info, uint32_t cseq, int status)
{
    // On a redirection info.url must already hold the new address. All other parts keep their
    // defaults: no body, no extra headers and no timeout.
    return writeReply(status, cseq, {.lines = isRedirect(status) ? "Location:" + info.url + "\r\n" : ""}, info);
}

} // namespace Zarvo::StreamApp
