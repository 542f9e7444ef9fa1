// A session description, asked everything that a client asks, then written and read again.

#include "infra/Print.h"
#include "streamsvr/protocol/SdpHelper.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstdlib>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLogPrinter::instance().setStdoutOutput(false);
    Infra::setPrintLevel(Infra::PrintLevel::Off);

    CSdpParser parser;
    CSdpHelper helper;
    helper.setParser(&parser);
    parser.attach(asText({data, size}));
    // With a count of 2 this asks for -1, 0, 1 and 2, so an index below zero and the count itself
    // are tried too.
    for (int index = -1; index <= parser.getMediaCount(); ++index) {
        // Neither answer may be negative, even for those outer indexes.
        if (helper.getSample(index) < 0 || helper.getAudioToneNum(index) < 0)
            std::abort();
        helper.getMediaDirection(index);
        // A missing control is looked up as the empty text.
        parser.getTrackIdByControl(parser.getMediaControl(index).value_or(""));
    }
    parser.getMikeyMessage();
    parser.getVideoEncodeType();
    parser.getAudioEncodeType();

    Bytes buffer(64);
    H264ParameterSets sets;
    Mpeg4Config config;
    // Both calls get the same 64 bytes, and neither may report more than that.
    if (helper.getSpropParameterSets(buffer, sets) > buffer.size() ||
        helper.getMpeg4Config(buffer, config) > buffer.size())
        std::abort();
    // A copy must count as many media as the parser it was made from.
    if (CSdpParser(parser).getMediaCount() != parser.getMediaCount())
        std::abort();
    return 0;
}
