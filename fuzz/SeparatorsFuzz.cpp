// The first byte chooses the framing and the size of the reads. The outcome must be the same as in one piece.
#include "streamsvr/transport/Separating.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstdlib>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLogPrinter::instance().setStdoutOutput(false);
    if (size == 0)
        return 0;
    const auto framing = static_cast<Framing>(data[0] % 3);
    const size_t readSize = data[0] / 3 + 1;
    const std::string_view stream = asText({data + 1, size - 1});

    const Separated split = feed(*makeSeparator(framing), stream, readSize);
    const Separated whole = feed(*makeSeparator(framing == Framing::ZV ? framing : Framing::Rtsp), stream);
    if (split.failed != whole.failed || split.packets() != whole.packets())
        std::abort();
    return 0;
}
