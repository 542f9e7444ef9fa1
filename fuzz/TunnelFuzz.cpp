// A tunnel's POST connection, from its head on. The first byte chooses the size of the reads.
#include "SplitReads.h"
#include "streamapp/server/HttpParser.h"
#include "streamapp/server/TunnelSeparator.h"

using namespace Zarvo;
using namespace Zarvo::StreamApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
    if (size == 0)
        return 0;
    std::string_view stream = asText({data + 1, size - 1});

    HttpParser parser;
    const MutableByteView room = parser.getBuffer();
    const std::string_view first = stream.substr(0, room.size());
    std::ranges::copy(first, room.begin());
    parser.commit(first.size());
    if (parser.parse() == HttpParser::Result::Read) {
        // What the parser still holds must be the tail of what it was given. With 100 bytes
        // committed and 30 held, 70 are removed, so the separator starts at the held bytes and
        // goes on with those that had no room.
        if (!first.ends_with(parser.held()))
            std::abort();
        stream.remove_prefix(first.size() - parser.held().size());
    }
    // Without a complete head the stream arrives here uncut.
    StreamSvr::checkSplitReads<CTunnelSeparator>(stream, data[0] + 1);
    return 0;
}
