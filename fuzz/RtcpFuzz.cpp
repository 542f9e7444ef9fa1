/*
 * Parses the input as RTCP, then counts the same bytes as RTP and builds a receiver report from
 * the resulting loss figures. One parser does it all, so the report is built and read back with
 * the state that the input left in it.
 */
#include "streamsvr/media/RtcpParser.h"
#include "streamsvr/media/data/LossCounter.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstdlib>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLogPrinter::instance().setStdoutOutput(false);
    const ByteView input(data, size);
    CRtcpParser parser(1);
    bool isBye = false;
    parser.parseData(input, isBye, size % 2 == 0);
    for (const auto& packet : parser.parsedPackets())
        parser.addSdesItem(packet.type, packet.body);

    // The same bytes as RTP, and a report on them that must be well-formed in whatever room it is given.
    LossCounter losses;
    losses.count(input);
    const TrackInfo info = losses.takeReport();
    parser.setReceiverInfo({info.ssrc, info.fractionLost, info.lostInTotal, info.sequence});
    Bytes room(size);
    // The room is as long as the input, possibly empty, and only the part that the builder says it
    // filled is read back.
    const ByteView report = ByteView(room).first(parser.buildReceiverReport(room));
    if (parser.parseData(report, isBye, true) > 0) {
        const ByteView last = parser.parsedPackets().back().body;
        // The last packet's body must end exactly where the report does, so a wrong length field
        // or stray bytes after it abort.
        if (last.data() + last.size() != report.data() + report.size())
            std::abort();
    }
    return 0;
}
