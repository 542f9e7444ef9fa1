// The half of CRtspRspParser that reads requests.
#include "streamapp/rtsp/RtspRspParser.h"

#include "infra/Time.h"
#include "platform/Random.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspHeaderReaders.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspStatus.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

// Applies when a PLAY says "Rate-Control: no" and has neither a Speed nor a Scale header.
constexpr double kScaleWithoutRateControl = 16.0;

/// Leaves `url` as it is when the request line has none.
bool readRequestUrl(std::string_view request, std::string& url)
{
    // Only the first line is searched, so that a URL in some header is not taken for the requested
    // one.
    const auto text = fromNoCase(firstLine(request), kRtspScheme);
    if (text)
        url = upTo(*text, ";, ");
    return text.has_value();
}

bool belongsToSession(RtspMethod method)
{
    // Relies on the enum's order: Describe (1) to Pause (6) belong, while Options, Teardown and
    // the two parameter requests lie outside.
    return method >= RtspMethod::Describe && method <= RtspMethod::Pause;
}

int readDescribe(uint32_t cseq, std::string_view request, RtspInfo& info)
{
    collectHeaders(request, info.describe.headers);
    if (!readRequestUrl(request, info.url))
        return RtspStatus::kServiceUnavailable;
    // The CSeq is noted only on success, whereas the headers above are collected in either case.
    info.describe.cseq = cseq;
    return RtspStatus::kOk;
}

int readSetup(uint32_t cseq, std::string_view request, RtspInfo& info)
{
    // Everything is gathered in locals first, and `info` changes only after the last check, so a
    // refused SETUP leaves no entry behind.
    RtspSetupRequest setup{.cseq = cseq};
    if (!getTransport(request, setup.transport, ""))
        return RtspStatus::kUnsupportedTransport;
    std::string url;
    if (!readRequestUrl(request, url))
        return RtspStatus::kServiceUnavailable;
    // A URL ending in "/trackID=2" gives 2; without that part the index is kNoMediaIndex.
    setup.mediaIndex = readNumber(afterNoCase(url, "/trackID=").value_or(""), kNoMediaIndex);

    // Key management is optional, but once the header is there it has to name mikey, or the SETUP
    // is refused.
    if (const auto keyMgmt = afterNoCase(request, "keymgmt: ")) {
        if (!containsNoCase(*keyMgmt, "prot=mikey; data=")) {
            STREAM_LOG_STATIC(Error, "can't find proto value,client invalid setup request:%s\n",
                              maskSecrets(request).c_str());
            return RtspStatus::kBadRequest;
        }
        setup.keyMgmt = RtspKeyMgmt::Mikey;
    }

    // The answer starts as a copy of the client's transport, with an ssrc of its own. The copy has
    // to be made before `setup` is moved away below. The shared CSeq lets getReply find the entry
    // later.
    RtspSetupReply reply{.cseq = cseq, .transport = setup.transport};
    reply.transport.ssrc = Platform::random32();
    info.setupRequests.push_back(std::move(setup));
    info.setupReplies.push_back(std::move(reply));
    // The first SETUP creates the session, named after the elapsed microseconds; SETUPs for
    // further tracks join it.
    if (info.session.empty())
        info.session = std::to_string(Infra::CTime::elapsedUs());
    return RtspStatus::kOk;
}

void readScale(std::string_view request, RtspInfo::PlayRequest& play)
{
    play.useScale = containsNoCase(request, "Frames: intra");
    play.onlyKeyFrames = play.useScale;
    // Speed goes before Scale, and Scale before Rate-Control. A number that can't be read leaves
    // the former scale in place.
    if (const auto speed = getHeaderValue(request, "\r\nSpeed: ")) {
        // 0.0 means as fast as possible; the request writer turns it back into "full".
        play.scale = startsWithNoCase(*speed, "full") ? 0.0 : readNumber(*speed, play.scale);
    } else if (const auto scale = getHeaderValue(request, "\r\nScale: ")) {
        play.scale = readNumber(*scale, play.scale);
        // A scale other than 1.0 implies key frames only: "Scale: 2.0" sets the flag, while
        // "Scale: 1.0" leaves the decision to the Frames header.
        play.onlyKeyFrames = play.onlyKeyFrames || play.scale != 1.0;
        play.useScale = true;
    } else {
        play.scale = containsNoCase(request, "Rate-Control: no") ? kScaleWithoutRateControl : 1.0;
    }
}

int readPlay(uint32_t cseq, std::string_view request, RtspInfo& info)
{
    collectHeaders(request, info.play.headers);
    info.play.range = getRange(request);
    if (!readRequestUrl(request, info.play.url))
        return RtspStatus::kNotFound;
    readScale(request, info.play);
    info.play.cseq = cseq;
    // The response repeats the requested range unless the caller changes it, and starts without
    // the RTP-Info entries of an earlier PLAY.
    info.playReply.range = info.play.range;
    info.playReply.rtpInfo.clear();
    return RtspStatus::kOk;
}

} // namespace

int CRtspRspParser::parseRequest(uint32_t cseq, std::string_view request, RtspMethod method, RtspInfo& info)
{
    // A TEARDOWN without a session is this connection's, but one that names another must not end this one.
    const bool namesSession = belongsToSession(method) || (method == RtspMethod::Teardown && getSession(request));
    // Checked before the switch, so that a request for another session changes nothing in `info`.
    // For ANNOUNCE and RECORD this means that a wrong session is reported ahead of the missing
    // support.
    if (namesSession && !checkSession(request, info))
        return RtspStatus::kSessionNotFound;

    switch (method) {
    case RtspMethod::Options:
        info.options.cseq = cseq;
        collectHeaders(request, info.options.headers);
        return RtspStatus::kOk;
    case RtspMethod::Describe:
        return readDescribe(cseq, request, info);
    case RtspMethod::Setup:
        return readSetup(cseq, request, info);
    case RtspMethod::Play:
        return readPlay(cseq, request, info);
    case RtspMethod::Pause:
        info.pause.cseq = cseq;
        return RtspStatus::kOk;
    case RtspMethod::Teardown:
        if (!readRequestUrl(request, info.teardown.url))
            return RtspStatus::kNotFound;
        info.teardown.cseq = cseq;
        return RtspStatus::kOk;
    case RtspMethod::SetParameter:
    case RtspMethod::GetParameter:
        info.parameter.cseq = cseq;
        // A request without a body clears that of the previous one.
        info.parameter.body = getBody(request).value_or(RtspBody{});
        collectHeaders(request, info.parameter.headers);
        return RtspStatus::kOk;
    case RtspMethod::Announce:
    case RtspMethod::Record:
    case RtspMethod::Response:
        break;
    }
    return RtspStatus::kOptionNotSupported;
}

} // namespace Zarvo::StreamApp
