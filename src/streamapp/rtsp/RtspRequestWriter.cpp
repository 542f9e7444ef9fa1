// The half of CRtspReqParser that builds requests.
#include "streamapp/rtsp/RtspReqParser.h"

#include "infra/Text.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspHeaderWriters.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

using Infra::formatString;

/// What sets one method's request apart.
struct RequestParts {
    // Must be free of line breaks by the time writeRequest uses it; getRequest checks this.
    std::string url;
    std::string lines{};
    RtspBody body{};
    RtspHeaderList headers{};
};

std::string writeRequest(RtspMethod method, uint32_t cseq, const RequestParts& parts, const RtspInfo& info)
{
    return std::string(methodName(method)) + ' ' + parts.url + formatString(" RTSP/1.0\r\nCSeq: %u\r\n", cseq) +
           optionalLine("User-Agent", info.userAgent) + optionalLine("Session", info.session) + parts.lines +
           bodyLines(parts.body);
}

std::string scaleLine(const RtspInfo::PlayRequest& play)
{
    constexpr int kDecimals = 3;
    // Normal speed needs no line, but with useScale set even 1.0 is written out.
    if (play.scale == 1.0 && !play.useScale)
        return {};
    // useScale decides the header's name and the value its text: 0.0 is sent as "full", the form
    // that readScale reads back as 0.0.
    return optionalLine(play.useScale ? "Scale" : "Speed",
                        play.scale == 0.0 ? "full" : formatDecimal(play.scale, kDecimals));
}

std::string rangeLine(const RtspRange& range)
{
    // An end of 0 or less means open: start 0 and end 0 ask for everything from the beginning. A
    // negative start gives no Range line.
    if (range.kind == RtspRangeKind::Npt && range.nptStart >= 0)
        return nptRangeLine(range.nptStart, range.nptEnd > 0 ? std::optional(range.nptEnd) : std::nullopt);
    if (range.kind == RtspRangeKind::Clock && range.clockStart.hasDate())
        return clockRangeLine(range.clockStart,
                              range.clockEnd.hasDate() ? std::optional(range.clockEnd) : std::nullopt);
    return range.kind == RtspRangeKind::Byte ? byteRangeLine(range) : "";
}

std::optional<std::string> transportLine(const RtspSetupRequest& setup)
{
    const RtspTransport& transport = setup.transport;
    const std::string start = transportLineStart(transport);
    const std::string pair = formatString("%d-%d", transport.clientLow, transport.clientHigh);
    switch (transport.kind) {
    case RtspTransportKind::Interleaved:
    case RtspTransportKind::InterleavedAlias:
        return start + ";interleaved=" + pair + ";mode=" + setup.mode + "\r\n";
    case RtspTransportKind::Udp:
        return start + ";client_port=" + pair + ";mode=" + setup.mode + "\r\n";
    case RtspTransportKind::Zvtp:
        // This kind is sent without ports or a mode.
        return start + "\r\n";
    case RtspTransportKind::Multicast:
        // Without a group address the request names just the client's ports and leaves out
        // destination and ttl.
        if (transport.destination.empty())
            return start + ";client_port=" + pair + "\r\n";
        return start + formatString(";destination=%s;port=%s;ttl=%d\r\n", transport.destination.c_str(), pair.c_str(),
                                    transport.ttl);
    }
    STREAM_LOG_STATIC(Warn, "get setup request fail! proto is unsupported!\n");
    return std::nullopt;
}

std::string setupUrl(const RtspSetupRequest& setup, const std::string& url)
{
    // An absolute control address is complete and replaces the URL.
    if (containsNoCase(setup.control, kRtspScheme))
        return setup.control;
    // A negative index means that the stream is set up as a whole, so its own URL is used.
    if (setup.mediaIndex < 0)
        return url;
    return url + (url.ends_with('/') ? "" : "/") + setup.control;
}

RtspSetupRequest* takeSetup(uint32_t cseq, RtspInfo& info)
{
    // Entries before nextSetupIndex have been built already and are found by their CSeq; the one
    // at the index is new and gets stamped. With the index at 1 and entry 0 carrying CSeq 7, a
    // call with 7 returns entry 0 again and the index stays. A call with 8 passes over entry 0,
    // stamps entry 1 and moves the index to 2.
    for (size_t index = 0; index < info.setupRequests.size(); ++index) {
        RtspSetupRequest& setup = info.setupRequests[index];
        if (index == info.nextSetupIndex) {
            ++info.nextSetupIndex;
            setup.cseq = cseq;
        }
        if (setup.cseq == cseq)
            return &setup;
    }
    STREAM_LOG_STATIC(Warn, "get setup request fail! no setup is queued!\n");
    return nullptr;
}

std::optional<RequestParts> setupParts(uint32_t cseq, RtspInfo& info)
{
    const RtspSetupRequest* setup = takeSetup(cseq, info);
    // The entry counts as taken even when its transport has no line to offer.
    const auto line = setup ? transportLine(*setup) : std::nullopt;
    if (!line)
        return std::nullopt;
    return RequestParts{.url = setupUrl(*setup, info.url), .lines = *line, .headers = setup->headers};
}

/// Also notes the CSeq in the method's record.
std::optional<RequestParts> requestParts(RtspMethod method, uint32_t cseq, RtspInfo& info)
{
    // A URL of the request's own goes before the common one.
    const auto urlOf = [&](const std::string& ownUrl) { return ownUrl.empty() ? info.url : ownUrl; };
    // Stamps the CSeq that parseReply later compares with that of the reply; without it just the
    // reply's headers would be collected.
    const auto partsOf = [&](RtspInfo::Request& request, RequestParts parts) {
        request.cseq = cseq;
        parts.headers = request.headers;
        return parts;
    };
    switch (method) {
    case RtspMethod::Options:
        return partsOf(info.options, {.url = info.url});
    case RtspMethod::Describe:
        return partsOf(info.describe, {.url = info.url, .lines = "Accept: application/sdp\r\n"});
    case RtspMethod::Announce:
        return partsOf(info.announce, {.url = info.url, .body = info.announce.body});
    case RtspMethod::Setup:
        // SETUP bypasses partsOf because its CSeq and headers belong to the single queue entry,
        // not to a record for the method.
        return setupParts(cseq, info);
    case RtspMethod::Play:
        return partsOf(info.play,
                       {.url = urlOf(info.play.url), .lines = scaleLine(info.play) + rangeLine(info.play.range)});
    case RtspMethod::Record:
        info.record.cseq = cseq;
        return RequestParts{
            .url = urlOf(info.record.url), .lines = rangeLine(info.record.range), .headers = info.play.headers};
    case RtspMethod::Pause:
        return partsOf(info.pause, {.url = info.url});
    case RtspMethod::Teardown:
        return partsOf(info.teardown, {.url = urlOf(info.teardown.url)});
    case RtspMethod::SetParameter:
    case RtspMethod::GetParameter:
        return partsOf(info.parameter, {.url = info.url, .body = info.parameter.body});
    case RtspMethod::Response:
        break;
    }
    STREAM_LOG_STATIC(Warn, "get request fail! method is unsupported!\n");
    return std::nullopt;
}

} // namespace

std::optional<std::string> CRtspReqParser::getRequest(RtspMethod method, uint32_t cseq, RtspInfo& info)
{
    // Notes the CSeq, and for SETUP may advance the queue, before the URL is checked, so `info`
    // can change even when nothing is returned.
    const auto parts = requestParts(method, cseq, info);
    if (!parts)
        return std::nullopt;
    // Addresses come from outside, and a line break would let one add headers or requests of its own.
    if (firstLine(parts->url) != parts->url) {
        STREAM_LOG_STATIC(Warn, "get request fail! url holds a line break!\n");
        return std::nullopt;
    }
    std::string request = writeRequest(method, cseq, *parts, info);
    // The method's own headers are merged ahead of those common to all requests.
    addHeaders(parts->headers, request);
    addHeaders(info.commonHeaders, request);
    return request;
}

std::string CRtspReqParser::buildParameterRequest(const RtspInfo& info, RtspMethod method)
{
    // `info` is const here, so info.parameter.cseq has to be set by the caller beforehand, unlike
    // in getRequest, which notes it itself.
    return writeRequest(method, info.parameter.cseq, {.url = info.url, .body = info.parameter.body}, info);
}

} // namespace Zarvo::StreamApp
