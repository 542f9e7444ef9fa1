#pragma once

#include "streamparser/core/LogicData.h"
#include "streamparser/core/MagicRules.h"
#include "streamparser/core/StartCodeCensus.h"

#include <cstdint>
#include <map>

namespace Zarvo::StreamParser {

/// Tells a stream's format from its magic words or, failing that, from its start codes. Evidence is weighed in the
/// order in which the stream completes it, so the verdict does not depend on how the stream is divided into inputs.
/// One thread at a time.
class StreamTypeDetector {
public:
    /// Fewer bytes than this are kept in the window, not examined.
    static constexpr size_t kMinProbeBytes = 4096;

    /// Unknown while undecided. Every call must be given the same window, one input further.
    StreamType detect(CLogicData& probe);

    /// While undecided: whether the start codes so far begin a bare video stream, whose codec shows only after a few
    /// of its pictures.
    bool seesBareVideo() const { return m_startCodes.seesParameterSets(); }

private:
    /// A rule whose word was met, and whose check may need bytes that are still to come.
    struct Check {
        const MagicRule* rule = nullptr;
        uint64_t wordOffset = 0;
    };

    void advanceTo(const CLogicData& probe, uint64_t offset);
    void examineWord(const CLogicData& probe, size_t pos, uint32_t word);
    void examineStartCode(const CLogicData& probe, size_t pos, uint8_t code);
    void schedule(uint64_t dueOffset, const Check& check);
    void runChecks(const CLogicData& probe, uint64_t upTo);
    void countHit(const MagicRule& rule, uint64_t offset);
    void judgeStartCodes();
    bool suspectsContainer() const;
    int packCount() const;
    void decide(StreamType type);

    StreamType m_verdict = StreamType::Unknown;
    uint64_t m_examined = 0; ///< The stream offset up to which all evidence has been weighed.

    std::multimap<uint64_t, Check> m_checks; ///< By the stream offset that each waits for.
    size_t m_containerChecks = 0;            ///< Those of them whose word is foreign to bare video.

    std::map<uint32_t, int> m_hits; ///< By rule counter: some words decide only when they recur.
    std::optional<uint64_t> m_lastContainerHit;
    uint64_t m_startCodesSinceHit = 0;

    std::optional<uint64_t> m_videoPacket; ///< Where the last one of a program stream began.
    bool m_mpeg4InPacket = false;          ///< It began an MPEG-4 sequence, whose codes look like MPEG-2's.
    StartCodeCensus m_startCodes;
};

} // namespace Zarvo::StreamParser
