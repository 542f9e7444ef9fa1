#include "streamparser/core/StreamTypeDetector.h"

#include "mediabase/Mpeg2Headers.h"
#include "mediabase/NalUnits.h"
#include "streamparser/core/MagicRules.h"
#include "streamparser/core/ScanCursor.h"
#include "streamparser/core/Words.h"

#include <bitset>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kStreamMap = 0xBC;
constexpr uint8_t kVideoPacket = 0xE0;

/// Spares all but a few words of a stream the walk through the rules.
bool mayBeMagic(uint32_t word)
{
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

/// The makers sign their program streams in the map.
StreamType typeByStreamMap(ByteView bytes, size_t length)
{
    constexpr uint32_t kHikMask = 0x4000FFFF;
    constexpr uint32_t kHikSignature = 0x4000484B;

    const auto signature = findWord(bytes.first(std::min(length, bytes.size())), 0, [](uint32_t word) {
        return word == fourCc("ZVES") || (word & kHikMask) == kHikSignature;
    });
    if (signature)
        return signature->word == fourCc("ZVES") ? StreamType::ZVPS : StreamType::HikPs;
    return length <= bytes.size() ? StreamType::Ps : StreamType::Unknown;
}

bool isMpeg2Header(uint8_t code)
{
    return code == Mpeg2Code::kSequenceHeader || code == Mpeg2Code::kGroup || code == Mpeg2Code::kExtension;
}

} // namespace

StreamType StreamTypeDetector::detect(CLogicData& probe)
{
    if (probe.total() < kMinProbeBytes) {
        probe.keepFrom(0);
        return StreamType::Unknown;
    }

    size_t pos = 0;
    while (const auto found = findWord(probe.bytes(), pos, mayBeMagic)) {
        if (const StreamType type = classify(probe, found->pos, found->word); type != StreamType::Unknown) {
            probe.keepFrom(found->pos);
            return type;
        }
        if (isStartCodeWord(found->word))
            m_startCodes.add(uint8_t(found->word));
        pos = found->pos + 1;
    }
    probe.keepFrom(startOfCutWord(probe, 0));

    // In small inputs the video inside the packs is recognised before enough packs have been counted.
    const StreamType video = m_startCodes.verdict();
    if (video == StreamType::Unknown || m_packCount < 2)
        return video;
    return video == StreamType::RawMpeg2 ? StreamType::Vob : StreamType::Ps;
}

StreamType StreamTypeDetector::classify(const CLogicData& probe, size_t pos, uint32_t word)
{
    if (word == startCodeWord(kPackHeader))
        return analyseProgramStream(probe, pos);
    for (const MagicRule& rule : magicRules()) {
        const bool hit = (word & rule.mask) == rule.word && (!rule.check || rule.check({probe, pos}));
        if (hit && ++m_hits[rule.counter()] >= rule.hitsNeeded)
            return rule.type;
    }
    return StreamType::Unknown;
}

StreamType StreamTypeDetector::analyseProgramStream(const CLogicData& probe, size_t pos)
{
    constexpr int kPacksNeeded = 31;

    const ByteView bytes = probe.bytes();
    size_t videoEnd = 0;
    for (auto start = nextStartCode(bytes, pos); start; start = nextStartCode(bytes, start->codePosition())) {
        if (start->code == kPackHeader && ++m_packCount >= kPacksNeeded)
            return StreamType::Ps;
        if (isMpeg2Header(start->code) && start->codePosition() < videoEnd)
            return StreamType::Vob;
        if (start->code != kStreamMap && start->code != kVideoPacket)
            continue;

        const auto length = probe.readU16BE(start->position + kWordSize);
        if (!length)
            break;
        if (start->code == kStreamMap)
            return typeByStreamMap(probe.from(start->position), *length);
        videoEnd = std::max(videoEnd, start->position + *length);
    }
    return StreamType::Unknown;
}

} // namespace Zarvo::StreamParser
