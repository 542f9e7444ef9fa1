// The half of CRtspReqParser that reads replies.
#include "streamapp/rtsp/RtspReqParser.h"

#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspHeaderReaders.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

namespace {

bool readOptionsReply(std::string_view reply, RtspInfo::OptionsReply& options)
{
    const auto methods = afterNoCase(reply, "\r\nPublic:");
    if (!methods) {
        STREAM_LOG_STATIC(Warn, "parse option reply fail! no public info!\n");
        return false;
    }
    // Rebuilt in the order of kRtspRequestMethods, whatever order the server used: "PLAY, OPTIONS"
    // is stored as Options, Play.
    options.publicMethods.clear();
    for (const RtspMethod method : kRtspRequestMethods) {
        if (containsNoCase(*methods, methodName(method)))
            options.publicMethods.push_back(method);
    }
    // The clock is optional; without it the former serverClock stays.
    if (const auto clock = getHeaderValue(reply, "Range: clock="))
        options.serverClock = parseClockRange(*clock).clockStart;
    return true;
}

std::string resolveContentBase(std::string_view base, std::string_view url)
{
    if (containsNoCase(base, kRtspScheme))
        return std::string(base);
    const size_t hostStart = url.size() - afterNoCase(url, kRtspScheme).value_or(url).size();
    const std::string_view origin = url.substr(0, url.find('/', hostStart));
    return std::string(origin).append(base.starts_with('/') ? "" : "/").append(base);
}

/// Takes over the address that the reply names. False when there is no more to read, as after a redirection.
bool readStatusAndAddress(std::string_view reply, RtspInfo& info)
{
    const auto status = getStatusCode(reply);
    if (!status)
        return false;
    // Comes before the redirection check, so that a Location in the same reply has the last word
    // on the URL.
    if (const auto base = getHeaderValue(reply, "Content-Base: "); base && info.lastMethod == RtspMethod::Describe)
        info.url = resolveContentBase(*base, info.url);
    if (!isRedirect(*status))
        return true;
    if (const auto location = getHeaderValue(reply, "Location:"); location && !location->empty())
        info.url = *location;
    return false;
}

bool readBody(std::string_view reply, RtspBody& body)
{
    const auto received = getBody(reply);
    // A missing body is stored as an empty one, so that nothing of an earlier reply lingers.
    body = received.value_or(RtspBody{});
    return received.has_value();
}

/// The server's choice of channels or ports wins.
void adoptClientPair(const RtspTransport& answered, RtspTransport& requested)
{
    if (requested.kind == RtspTransportKind::Multicast ||
        (requested.clientLow == answered.clientLow && requested.clientHigh == answered.clientHigh))
        return;
    STREAM_LOG_STATIC(Warn, "cli_rtp_channel or cli_rtcp_channel is not same as expected!\n");
    requested.clientLow = answered.clientLow;
    requested.clientHigh = answered.clientHigh;
}

void readSetupReply(uint32_t cseq, std::string_view reply, RtspInfo& info)
{
    // The CSeq ties the reply to its queued request. A reply that matches none is dropped, as is
    // one that only redirects, and parseReply still reports success.
    const auto request = std::ranges::find(info.setupRequests, cseq, &RtspSetupRequest::cseq);
    if (request == info.setupRequests.end() || !readStatusAndAddress(reply, info))
        return;

    // The media index comes from the request, which lets later code relate the answer to its
    // track.
    RtspSetupReply answer{.cseq = cseq, .sessionTimeout = 0, .mediaIndex = request->mediaIndex};
    getTransport(reply, answer.transport, info.url);
    adoptClientPair(answer.transport, request->transport);
    info.setupReplies.push_back(std::move(answer));

    // The first SETUP reply that names a session settles both the session and its timeout; replies
    // for further tracks leave them alone.
    if (info.session.empty()) {
        info.session = getSession(reply).value_or("");
        // "timeout=60;x" gives 60, and a negative number becomes 0.
        info.sessionTimeout = std::max(readNumber<int>(upTo(getHeaderValue(reply, "timeout=").value_or(""), ";")), 0);
    }
}

} // namespace

bool CRtspReqParser::parseReply(RtspMethod method, uint32_t cseq, std::string_view reply, RtspInfo& info)
{
    switch (method) {
    case RtspMethod::Options:
        // With another CSeq the short circuit skips the reading and just the headers are
        // collected. A failed reading returns before any header is collected.
        if (cseq == info.options.cseq && !readOptionsReply(reply, info.optionsReply))
            return false;
        collectHeaders(reply, info.optionsReply.headers);
        return true;
    case RtspMethod::Describe:
        // A redirection makes readStatusAndAddress false, so the missing body of such a reply is
        // no failure, and the caller finds the new address in info.url.
        if (cseq == info.describe.cseq && readStatusAndAddress(reply, info) &&
            !readBody(reply, info.describeReply.body))
            return false;
        collectHeaders(reply, info.describeReply.headers);
        return true;
    case RtspMethod::Announce:
        collectHeaders(reply, info.announceReply.headers);
        return true;
    case RtspMethod::Setup:
        readSetupReply(cseq, reply, info);
        return true;
    case RtspMethod::Play:
        if (cseq == info.play.cseq) {
            info.playReply.range = getRange(reply);
            // The setup requests are passed along so that the entries can be matched to their
            // tracks.
            info.playReply.rtpInfo = getRtpInfo(reply, info.setupRequests);
        }
        collectHeaders(reply, info.playReply.headers);
        return true;
    case RtspMethod::Record:
        collectHeaders(reply, info.recordReply.headers);
        return true;
    case RtspMethod::Pause:
    case RtspMethod::Teardown:
        return true;
    case RtspMethod::SetParameter:
    case RtspMethod::GetParameter:
        // The result is ignored because a reply to a parameter request may well have no body.
        if (cseq == info.parameter.cseq)
            readBody(reply, info.parameterReply.body);
        collectHeaders(reply, info.parameterReply.headers);
        return true;
    case RtspMethod::Response:
        // Leaves the switch for the error below, which also catches a value outside the enum.
        break;
    }
    STREAM_LOG_STATIC(Error, "unsupport method: %d\n", static_cast<int>(method));
    return false;
}

} // namespace Zarvo::StreamApp
