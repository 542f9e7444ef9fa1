#pragma once

#include "streamsvr/transport/Separating.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstdlib>

namespace Zarvo::StreamSvr {

/// Aborts unless reads of `readSize` bytes come to the same as one read.
template <class Separator>
void checkSplitReads(std::string_view stream, size_t readSize)
{
    CLogPrinter::instance().setStdoutOutput(false);
    Separator forSplit;
    Separator forWhole;
    const Separated split = feed(forSplit, stream, readSize);
    const Separated whole = feed(forWhole, stream);
    if (split.failed != whole.failed || split.packets() != whole.packets())
        std::abort();
}

} // namespace Zarvo::StreamSvr
