#pragma once

#include "streamparser/core/LogicData.h"

#include <cstdint>
#include <span>

namespace Zarvo::StreamParser {

/// A word of the probe window and what lies around it. Offsets count from the word's first byte.
struct MagicSite {
    const CLogicData& window;
    size_t pos;

    ByteView from(size_t offset) const { return window.from(pos + offset); }
    std::optional<uint32_t> be32(size_t offset) const { return window.readU32BE(pos + offset); }
    std::optional<uint32_t> le32(size_t offset) const { return window.readU32LE(pos + offset); }
    std::optional<uint16_t> le16(size_t offset) const { return window.readU16LE(pos + offset); }
};

/// A word that gives a format away.
struct MagicRule {
    static constexpr uint32_t kWholeWord = 0xFFFFFFFF;

    uint32_t word = 0;
    StreamType type = StreamType::Unknown;
    bool (*check)(const MagicSite&) = nullptr; ///< Null where the word alone is a hit.
    int hitsNeeded = 1;
    uint32_t countedWith = 0; ///< Another rule's word, whose count of hits this one shares.
    uint32_t mask = kWholeWord;

    uint32_t counter() const { return countedWith ? countedWith : word; }
};

/// In the order in which they are tried. Program streams are not among them: their kind takes a search.
std::span<const MagicRule> magicRules();

/// Whether `bytes` begin with a plausible ZVAV header. The magic is not looked at.
bool isZVAVHeader(ByteView bytes);

} // namespace Zarvo::StreamParser
