// A server's bytes as the reply to each of a client's requests, and the request that the client then builds.
#include "infra/Print.h"
#include "streamapp/auth/RtspClientAuth.h"
#include "streamapp/rtsp/RtspReqParser.h"
#include "streamsvr/util/LogPrinter.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
    Infra::setPrintLevel(Infra::PrintLevel::Off);
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    // The requests take their number from the reply itself, so that one fixed text can answer all
    // of them with a matching CSeq.
    const uint32_t cseq = CRtspReqParser().preParse(reply).cseq;

    RtspInfo info;
    info.url = "rtsp://camera/live";
    info.setupRequests = {{.mediaIndex = 0, .control = "trackID=0"}};
    // The same info serves every method, so what one reply leaves in it can shape the next
    // request. The method is recorded between building the request and parsing its reply, as in a
    // real exchange.
    for (const RtspMethod method : kRtspRequestMethods) {
        CRtspReqParser::getRequest(method, cseq, info);
        info.lastMethod = method;
        CRtspReqParser::parseReply(method, cseq, reply, info);
    }

    if (const RtspHeaderItem* challenge = findHeader(info.announceReply.headers, "WWW-Authenticate")) {
        RtspClientAuth auth;
        auth.setCredentials("user", "password");
        auth.setChallenge(challenge->value);
        // The result is dropped: the point is to run the challenge text through the parsing and
        // the computation.
        auth.makeAuthorization();
    }
    return 0;
}
