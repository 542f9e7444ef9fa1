/*
 * Collects evidence word by word until one type is decided; the first verdict stays. For each word
 * that might match a rule, detect first runs the checks that fall due up to the word's end, then
 * examines the word itself, which may schedule checks and add to the start codes. State is kept in
 * stream offsets, with the window's base subtracted only to read bytes, so it outlives the
 * trimming of the window. Start codes are counted from the beginning but judged only from
 * kMinProbeBytes on.
 */
#include "streamparser/core/StreamTypeDetector.h"

#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/Pes.h"
#include "streamparser/core/Words.h"

#include <bitset>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

/// Spares all but a few words of a stream the walk through the rules.
bool mayBeMagic(uint32_t word)
{
    // Indexed by a word's upper 16 bits. Mask bits that are clear widen a rule to a range: word
    // 0x12300000 with mask 0xFFF00000 sets 0x1230 to 0x123F. It may admit too much, which
    // examineWord sorts out, but must not miss a rule.
    static const auto kFirstTwoBytes = [] {
        std::bitset<0x10000> starts;
        for (const MagicRule& rule : magicRules()) {
            for (uint32_t start = rule.word >> 16; start <= (rule.word | ~rule.mask) >> 16; ++start)
                starts.set(start);
        }
        return starts;
    }();
    return word != 0 && kFirstTwoBytes[word >> 16];
}

bool isMpeg2Header(uint8_t code)
{
    return code == Mpeg2Code::kSequenceHeader || code == Mpeg2Code::kGroup || code == Mpeg2Code::kExtension;
}

} // namespace

StreamType StreamTypeDetector::detect(CLogicData& probe)
{
    const uint64_t end = probe.base() + probe.total();
    if (end >= kMinProbeBytes) {
        const size_t examined = m_examined - probe.base();
        // Steps back three bytes, so that a word cut by the end of the last input is seen: with
        // 5000 bytes examined the search starts at 4997, whose word ends with the first new byte.
        size_t pos = examined - std::min(examined, kWordSize - 1);
        while (m_verdict == StreamType::Unknown) {
            const auto found = findWord(probe.bytes(), pos, mayBeMagic);
            advanceTo(probe, found ? probe.base() + found->pos + kWordSize : end);
            if (!found)
                break;
            examineWord(probe, found->pos, found->word);
            pos = found->pos + 1;
        }
    }
    probe.keepFrom(probe.total() - std::min(probe.total(), MagicSite::kMaxReach));
    return m_verdict;
}

void StreamTypeDetector::advanceTo(const CLogicData& probe, uint64_t offset)
{
    // Crossing the threshold is a step of its own, wherever the input ends. Going from 4000 to
    // 4500, the checks due by 4096 run, the start codes are judged, and only then do the checks
    // due by 4500 follow.
    if (m_examined < kMinProbeBytes && offset >= kMinProbeBytes) {
        runChecks(probe, kMinProbeBytes);
        judgeStartCodes();
    }
    runChecks(probe, offset);
}

void StreamTypeDetector::examineWord(const CLogicData& probe, size_t pos, uint32_t word)
{
    if (word == startCodeWord(StreamId::kStreamMap) && packCount() == 0)
        return;
    for (const MagicRule& rule : magicRules()) {
        if ((word & rule.mask) == rule.word)
            schedule(m_examined, {&rule, probe.base() + pos});
    }
    // The matches just scheduled are due at the word's end, so their checks run now with four
    // bytes to see, and their hits count before the start code is judged.
    runChecks(probe, m_examined);
    if (isStartCodeWord(word))
        examineStartCode(probe, pos, uint8_t(word));
}

void StreamTypeDetector::examineStartCode(const CLogicData& probe, size_t pos, uint8_t code)
{
    if (code == StreamId::kVideo && packCount() > 0) {
        m_videoPacket = probe.base() + pos;
        m_mpeg4InPacket = false;
    }
    m_mpeg4InPacket |= code == MediaBase::Mpeg4Code::kSequence;
    // An empty m_videoPacket compares less than any offset, so this also fails before the first
    // video packet. A packet length that is 0 or cannot be read yet rules the header out too.
    if (isMpeg2Header(code) && !m_mpeg4InPacket && m_videoPacket >= probe.base()) {
        const size_t packet = *m_videoPacket - probe.base();
        if (pos + kWordSize <= packet + probe.readU16BE(packet + kWordSize).value_or(0))
            decide(StreamType::Vob);
    }

    m_startCodes.add(code);
    ++m_startCodesSinceHit;
    if (m_examined >= kMinProbeBytes)
        judgeStartCodes();
}

void StreamTypeDetector::schedule(uint64_t dueOffset, const Check& check)
{
    m_checks.emplace(dueOffset, check);
    m_containerChecks += !check.rule->occursInBareVideo;
}

void StreamTypeDetector::runChecks(const CLogicData& probe, uint64_t upTo)
{
    // A check that wants more bytes goes back into the queue and runs again in this loop if they
    // lie within the limit. Wanting 188 bytes for a word at 5000 makes it due at 5188.
    while (!m_checks.empty() && m_checks.begin()->first <= upTo) {
        const auto [due, check] = *m_checks.begin();
        m_checks.erase(m_checks.begin());
        m_containerChecks -= !check.rule->occursInBareVideo;

        // It sees no more than it would if the input had ended here.
        MagicSite site(probe.span(check.wordOffset - probe.base(), due - check.wordOffset), check.wordOffset);
        if (!check.rule->check || check.rule->check(site))
            countHit(*check.rule, due);
        else if (const auto wanted = site.bytesWanted())
            schedule(check.wordOffset + *wanted, check);
    }
    m_examined = upTo;
}

void StreamTypeDetector::countHit(const MagicRule& rule, uint64_t offset)
{
    if (++m_hits[rule.counter()] >= rule.hitsNeeded)
        decide(rule.type);
    if (!rule.occursInBareVideo) {
        m_lastContainerHit = offset;
        m_startCodesSinceHit = 0;
    }
}

void StreamTypeDetector::judgeStartCodes()
{
    const StreamType video = m_startCodes.verdict();
    if (video == StreamType::Unknown)
        return;
    // With fewer than two packs the video is taken as bare, unless a container is suspected; then
    // nothing is decided, and the next start code brings the question up again.
    if (packCount() < 2) {
        if (!suspectsContainer())
            decide(video);
    } else if (video != StreamType::RawMpeg4) {
        // A device would have put a map before the key frame's headers. MPEG-4 is recognised without any of them.
        decide(video == StreamType::RawMpeg2 ? StreamType::Vob : StreamType::Ps);
    }
}

/// The video inside a container is often recognised before the container's word has recurred, or been confirmed.
bool StreamTypeDetector::suspectsContainer() const
{
    // A hit that has not recurred by then was chance.
    constexpr uint64_t kPatienceInStartCodes = 256;
    // Both limits must hold: a hit at offset 100000 counts until the examined offset passes 624288
    // or the 257th start code follows, whichever is first. A waiting container check keeps the
    // suspicion alive regardless.
    constexpr uint64_t kPatienceInBytes = 512 << 10;

    return m_containerChecks > 0 || (m_lastContainerHit && m_startCodesSinceHit <= kPatienceInStartCodes &&
                                     m_examined - *m_lastContainerHit <= kPatienceInBytes);
}

int StreamTypeDetector::packCount() const
{
    const auto packs = m_hits.find(startCodeWord(StreamId::kPackHeader));
    return packs == m_hits.end() ? 0 : packs->second;
}

void StreamTypeDetector::decide(StreamType type)
{
    if (m_verdict == StreamType::Unknown)
        m_verdict = type;
}

} // namespace Zarvo::StreamParser
