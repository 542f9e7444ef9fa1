// A client's bytes as the requests of one dialogue, and the responses that the server builds from them.
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspRspParser.h"
#include "streamsvr/util/LogPrinter.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    maskSecrets(rest);

    CRtspRspParser parser;
    RtspInfo info;
    for (auto head = parser.preParse(rest); head.result == RtspPreParseResult::Request; head = parser.preParse(rest)) {
        const int status = CRtspRspParser::parseRequest(head.cseq, rest.substr(0, head.length), head.method, info);
        CRtspRspParser::getReply(status, head.method, head.cseq, info);
        CRtspRspParser::getStatusReply(status, head.cseq, info);
        rest.remove_prefix(head.length);
    }
    return 0;
}
