#pragma once

#include "streamparser/core/LogicData.h"
#include "streamparser/core/StartCodeCensus.h"

#include <cstdint>
#include <map>

namespace Zarvo::StreamParser {

/// Tells a stream's format from its magic words or, failing that, from its start codes. It looks at each byte once and
/// keeps its counts from call to call. One thread at a time.
class StreamTypeDetector {
public:
    /// Fewer bytes than this are kept in the window, not examined.
    static constexpr size_t kMinProbeBytes = 4096;

    /// Unknown while undecided. A check that needs bytes beyond the window fails.
    StreamType detect(CLogicData& probe);

private:
    StreamType classify(const CLogicData& probe, size_t pos, uint32_t word);
    StreamType analyseProgramStream(const CLogicData& probe, size_t pos);

    std::map<uint32_t, int> m_hits; ///< By rule counter: some words decide only when they recur.
    int m_packCount = 0;
    StartCodeCensus m_startCodes;
};

} // namespace Zarvo::StreamParser
