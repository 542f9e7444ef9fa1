/*
 * Hands one input, taken as text, to the masking of secrets and to three URL parsers, and ignores
 * what they give, so only a crash or a sanitizer report fails.
 */
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/util/LogPrinter.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    maskSecrets(url);
    parseEndpoint(url);

    RtspUrlInfo whole;
    parseUrl(url, whole);
    RtspUrlInfo content;
    parseUrlContent(url, content);
    return 0;
}
